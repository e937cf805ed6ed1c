# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader hears of each window: every accessible object in reading order, as
(depth, AT-SPI role, name[, description]). Captions are the designed captions with the access-key "&" taken out (the
key itself is announced as the shortcut); pictures and the controls without a caption say in Korean
what they show or are. docs/windows.md lists the same names for Windows."""

# Objects that are no control of their own: the window's client area, the text box's viewport and
# scroll bars (hidden while the log is short), the popup of a menu (named by its menu item), the
# pages behind the station's tabs and the drop-down list of a combo box (named by the combo box).
UNNAMED_ROLES = {"filler", "scroll bar", "popup menu", "layered pane", "list"}

MAIN = "* 로베닐  TQM5150 *"
PORT = "*통신포트설정*"
PROGRESS = "전송 중...."
VERSION = "* Varnhold *"
HARDWARE = "* 로베닐 H/W 업그레이드 설치 방법 *"
HELP = "*프로그램 사용법*"
SOFTWARE = "* 로베닐 S/W 사용 방법 *"
PORT_PICTURE = "* 통신포트 확인 *"
FILE_PICTURE = "* 파일 열기 *"

WINDOWS = [
    ("Form1", MAIN, [
        (0, "frame", MAIN),
        (1, "menu bar", "메뉴 모음"),
        (2, "menu item", "파일 열기(F)"),
        (3, "popup menu", ""),
        (4, "menu item", "열기(O)"),
        (4, "menu item", "종료(X)"),
        (2, "menu item", "통신포트설정(S)"),
        (2, "menu item", "설치도우미(I)"),
        (2, "menu item", "버전(V)"),
        (1, "filler", ""),
        (2, "text", "메시지 기록"),
        (3, "filler", ""),
        (3, "filler", ""),
        (4, "scroll bar", ""),
        (3, "filler", ""),
        (4, "scroll bar", ""),
        (2, "status bar", "상태 표시줄"),
        # The port state and the line settings read as they show; their descriptions say what they are.
        (3, "label", "CommPort Not Open!", "통신포트 상태"),
        (3, "label", "19200,n,8,1", "통신 설정"),
        (3, "push button", "설치 준비(R)"),
        (3, "push button", "종    료(X)"),
    ]),
    ("Form2", PORT, [
        (0, "frame", PORT),
        (1, "panel", "통신포트"),
        (2, "radio button", "Com1"),
        (2, "radio button", "Com2"),
        (2, "radio button", "Com3"),
        (2, "radio button", "Com4"),
        (1, "label", "컴퓨터의 통신포트를 설정하십시요."),
        (1, "push button", "확   인(E)"),
    ]),
    ("Form3", PROGRESS, [
        (0, "frame", PROGRESS),
        (1, "progress bar", "전송 진행률"),
    ]),
    ("Form4", VERSION, [
        (0, "frame", VERSION),
        (1, "image", "제조사 코르바네(CORVANE)의 로고"),
        (1, "label", "정보수신기 TQM5150 "),
        (1, "label", "업데이트 프로그램 1.2"),
        (1, "push button", "확  인"),
    ]),
    ("Form5", HARDWARE, [
        (0, "frame", HARDWARE),
        (1, "image", "로베닐 본체 측면 그림: DOWN LOAD 스위치(ON, OFF)와 D/L PORT 단자"),
        (1, "image", "로베닐 본체 반대쪽 측면 그림: 전원 단자(DC 12V)와 안테나 단자(ANT)"),
        (1, "label", "로베닐 본체 측면"),
        (1, "label", "로베닐 본체 측면"),
        (1, "image", "업데이트 통신 케이블 사진: 한쪽은 9핀 커넥터, 다른 쪽은 작은 원형 플러그"),
        (1, "image", "전원 아답터 사진"),
        (1, "label", "업데이트 통신 케이블"),
        (1, "label", "전원 아답터"),
        (1, "label", "1. 장치간 연결 및 스위치 조작 방법"),
        (1, "label", "1) 전원 아답터를 로베닐 본체에 연결하시고 전원 스위치를 OFF로 하십시요."),
        (1, "label", "2) 업데이트 통신 케이블의 한쪽은 본체의 D/L PORT에 끼우고,"),
        (1, "label", "다른 한쪽은 컴퓨터 뒷면 통신포트(COM PORT)에 연결하십시요."),
        (1, "label", "3) 본체 측면의 DOWN LOAD 스위치를 OFF위치에서 ON위치로 이동시키십시요."),
        (1, "label", "2. 장치 연결이 완료되었으면 통신 포트설정을 하시고 전원을 ON하십시요."),
        (1, "label", "3. 업그레이드 완료 및 연결 해제"),
        (1, "label", "업그레이드가 성공적으로 완료되었으면 전원 스위치를 OFF로 하시고,"),
        (1, "label", "프로그램을 종료하시면 됩니다."),
        (1, "push button", "확    인(E)"),
    ]),
    ("Form6", HELP, [
        (0, "frame", HELP),
        (1, "label", "교통안전 시스템 로베닐(TQM5150)"),
        (1, "image", "로베닐 제품 로고"),
        (1, "label", "로베닐 지도 데이타 업그레이드 방법"),
        (1, "label", "-  로베닐 지도 데이타를 새롭게 갱신하려면 이 프로그램을 설치하셔야 합니다."),
        (1, "label", "- "),
        (1, "label", "www.corvane.example.com"),
        (1, "label", "자료실에서 프로그램과 갱신데이타들 "),
        (1, "label", "상시 다운로드 받으실 수 있습니다."),
        (1, "push button", "로베닐 H/W 세팅 방법(H)"),
        (1, "push button", "로베닐 S/W 사용방법(S)"),
        (1, "label", "로베닐와 (주)CORVANE"),
        (1, "label", "로베닐 TQM5150는 (주)코르바네에서 개발한 교통안전 시스템입니다."),
        (1, "label", "본 기기는 운전자에게 첨단기술인 위성항법 시스템(GPS)를 도입하여 인공위성에 의한"),
        (1, "label", "차량의 현재 위치를 파악하여 교통사고위험지역을 미리 예측하여 운전자에게 음성과"),
        (1, "label", "차임등으로 안내하도록 개발된 제품입니다."),
        (1, "push button", "확 인(E)"),
    ]),
    ("Form7", SOFTWARE, [
        (0, "frame", SOFTWARE),
        (1, "panel", "로베닐 S/W 사용법"),
        (2, "label", "주의1 : 이 프로그램은 MS(마이크로소프트) 운영체제에서만 작동됩니다."),
        (2, "label", "주의2 : 사용중인 다른 프로그램은 종료하십시요."),
        (2, "label", "1. 프로그램 시작"),
        (2, "label", "2. 통신포트 설정"),
        (2, "push button", "그림(통신포트설정)", "통신포트 설정 화면 그림 창을 엽니다"),
        (2, "label", "컴퓨터에 연결된 통신 케이블의 통신 포트를 선택 확인하십시요."),
        (2, "label", "3. 전원인가"),
        (2, "label", "본체 우측면의 전원 스위치를 OFF위치에서 NORMAL 위치로 이동 후 메시지를 확인하십시요."),
        (2, "label", "4. 파일열기"),
        (2, "push button", "그림(파일열기)", "파일 열기 화면 그림 창을 엽니다"),
        (2, "label", "인터넷을 이용해 (주)CORVANE 홈페이지에서 다운받은 MAP데이타를 찾아서 파일 열기를 하십시요."),
        (2, "label", "5. 업데이트 진행 중"),
        (2, "label", "MAP 데이타 업데이트는 자동으로 실행되며, 일체의 다른 조작을 하지 마십시요."),
        (2, "label", "업데이트 시간은 약 5분 정도 소요됩니다."),
        (2, "label", "6. 업데이트 완료 후 메시지 확인"),
        (2, "label", "업데이트가 성공적으로 완료되면 성공적으로 완료되었다는 메시지가 표시됩니다."),
        (2, "label", "비정상 메시지가 표시되면 프로그램 종료 후 H/W 설치 및 S/W 수행을 재 수행하십시요."),
        (2, "label", "정상 수행절차에 의해 재 수행을 하여도 실패 메시지가 표시되면 구입처 혹은 "),
        (2, "label", "고객지원센터로(02-555-0150)로 A/S를 신청하십시요."),
        (2, "label", "7. 프로그램 종료"),
        (2, "label", "정상적으로 업그레이드가 완료되면 프로그램을 종료하시고 주변 연결을 해제하십시요."),
        (2, "push button", "확  인(E)"),
    ]),
    ("Form8", PORT_PICTURE, [
        (0, "frame", PORT_PICTURE),
        (1, "image", "통신포트 설정 화면: 프로그램 창 앞의 통신포트설정 창, Com1 선택"),
        (1, "push button", "확  인(E)"),
    ]),
    ("Form9", FILE_PICTURE, [
        (0, "frame", FILE_PICTURE),
        (1, "image", "파일 열기 화면: 파일 형식 *.map, 지도 파일 하나 선택"),
        (1, "push button", "확  인(E)"),
    ]),
]

# The station with no port ticked (no tiles yet) and an empty history. The port list's items are the
# ports this machine has and the history's cells its records: data, not read (see check_names.py).
# The line that stands for the folded map and ports, and its button, are there only during a run.
STATION = "TQM5150 업그레이드 스테이션"
WINDOWS.append(("Station", STATION, [
    (0, "frame", STATION),
    (1, "filler", ""),
    (2, "layered pane", ""),
    (3, "filler", ""),
    (4, "filler", ""),
    (5, "panel", "맵 파일"),
    (6, "push button", "맵 열기(O)..."),
    (6, "label", "맵 파일을 여십시오 (끌어다 놓아도 됩니다)."),
    (6, "label", "맵 파일"),  # the map's facts and problems, empty until a map is open
    (6, "label", "맵 파일"),
    (6, "check box", "문제가 있어도 보내기(A)"),
    (5, "panel", "포트(P)"),
    (6, "list", "포트 목록"),
    (6, "label", "수신기를 연결한 포트를 모두 고르십시오. 포트마다 타일이 생깁니다."),
    (6, "push button", "목록에 없는 포트 추가(D)..."),
    (6, "label", "포트 설정 파일의 문제"),  # hidden until ports.ini has a problem
    (6, "check box", "끝나면 소리와 작업 표시줄로 알림(B)"),
    (4, "push button", "시작(S)", "고른 포트를 모두 시작합니다"),
    (4, "push button", "중지(T)", "모든 포트를 중지합니다"),
    (4, "label", "시작할 수 없는 까닭"),
    (4, "label", "맵과 포트 요약"),
    (4, "push button", "맵과 포트 접기(E)"),
    (4, "push button", "도움말 (F1)"),
    (4, "filler", "포트별 진행"),
    (5, "filler", ""),
    (6, "filler", ""),
    (7, "label", "처음 할 일: 맵 열기, 포트 선택, 시작"),
    (3, "filler", ""),
    (4, "label", "날짜(D):"),
    (4, "combo box", "모두"),
    (5, "list", ""),
    (4, "label", "포트(P):"),
    (4, "combo box", "모두"),
    (5, "list", ""),
    (4, "label", "맵(M):"),
    # On Linux a combo box reads its choice, named by its label through a relation; UI Automation
    # gets the label's text ("맵(M):") as its name.
    (4, "combo box", "모두"),
    (5, "list", ""),
    (4, "label", "결과(R):"),
    (4, "combo box", "모두"),
    (5, "list", ""),
    (4, "push button", "CSV로 내보내기(E)..."),
    (4, "push button", "폴더 열기(F)"),
    (4, "table", "업그레이드 기록"),
    (4, "label", "기록 0건 중 0건"),
    (2, "page tab list", "작업(W)"),
    (3, "page tab", "작업(W)"),
    (3, "page tab", "기록(H)"),
    (3, "push button", "왼쪽으로 스크롤"),
    (3, "push button", "오른쪽으로 스크롤"),
]))
