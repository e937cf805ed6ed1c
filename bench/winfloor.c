// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor of a Windows transfer: the least any program can spend sending a map's bytes to a
// serial port at the line's pace. Plain Win32 and C, no Qt, no threads: it hands 60 bytes (ten
// frames) at a time to an overlapped WriteFile, waits for it, and sleeps until the line has
// carried all but the last of them, about 32 wake-ups a second at 19200 baud. bench/wine_floor.py
// runs it under Wine beside the programs, against the same simulated receiver.
//
//   winfloor PORT WIRE-FILE [WAIT-MS]
//
// opens PORT (COM1, or \\.\COM12) at 19200 8N1, waits WAIT-MS (the receiver powers on; 3000 unless
// given), sends "y", waits the start delay (8 s), then the bytes of WIRE-FILE (what
// tqm5150-send --dry-run --wire writes), and waits for them to leave before it closes the port.
// Exit status 0 when every byte went to the driver.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kChunk = 60, kStartDelayMs = 8000 };
static const double kCharUs = 10 * 1e6 / 19200; // one character at 19200 baud, 8N1

static LARGE_INTEGER s_frequency;

static long long nowUs(void)
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000000 / s_frequency.QuadPart;
}

static void sleepUntilUs(long long due)
{
    const long long left = due - nowUs();
    if (left > 0)
        Sleep((DWORD)((left + 999) / 1000));
}

// One overlapped write, waited for: how the programs hand a gathered piece to the driver.
static int writeAll(HANDLE port, OVERLAPPED *ov, const char *data, DWORD size)
{
    DWORD done = 0;
    ResetEvent(ov->hEvent);
    if (!WriteFile(port, data, size, NULL, ov) && GetLastError() != ERROR_IO_PENDING)
        return 0;
    if (!GetOverlappedResult(port, ov, &done, TRUE))
        return 0;
    return done == size;
}

static char *readFile(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    char *data = NULL;
    if (!f)
        return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        data = malloc((size_t)*size);
        if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
            free(data);
            data = NULL;
        }
    }
    fclose(f);
    return data;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: winfloor PORT WIRE-FILE [WAIT-MS]\n");
        return 2;
    }
    long size = 0;
    char *wire = readFile(argv[2], &size);
    if (!wire) {
        fprintf(stderr, "winfloor: cannot read %s\n", argv[2]);
        return 2;
    }
    const DWORD waitMs = argc > 3 ? (DWORD)atol(argv[3]) : 3000;
    char path[MAX_PATH];
    snprintf(path, sizeof path, strncmp(argv[1], "\\\\", 2) == 0 ? "%s" : "\\\\.\\%s", argv[1]);
    HANDLE port =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
    if (port == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "winfloor: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    dcb.BaudRate = 19200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    COMMTIMEOUTS timeouts;
    memset(&timeouts, 0, sizeof timeouts);
    if (!SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts)) {
        fprintf(stderr, "winfloor: the port refuses 19200 8N1 (error %lu)\n", GetLastError());
        return 1;
    }
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    OVERLAPPED ov;
    memset(&ov, 0, sizeof ov);
    ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    QueryPerformanceFrequency(&s_frequency);

    Sleep(waitMs);
    int ok = writeAll(port, &ov, "y", 1);
    Sleep(kStartDelayMs);
    // The line's clock: when everything handed over so far has left.
    const long long start = nowUs();
    long long sent = 0;
    for (long at = 0; ok && at < size; at += kChunk) {
        const DWORD n = (DWORD)(size - at < kChunk ? size - at : kChunk);
        ok = writeAll(port, &ov, wire + at, n);
        sent += n;
        // Awake again when one piece is left on the line: it never runs dry.
        sleepUntilUs(start + (long long)((sent - kChunk) * kCharUs));
    }
    sleepUntilUs(start + (long long)(sent * kCharUs) + 100000);
    CloseHandle(ov.hEvent);
    CloseHandle(port);
    free(wire);
    printf("winfloor: %lld bytes in %.3f s\n", sent, (nowUs() - start) / 1e6);
    return ok ? 0 : 1;
}
