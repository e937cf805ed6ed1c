// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/hexcodec.h"

#include <QtTest>

class TestHexCodec : public QObject
{
    Q_OBJECT

  private slots:
    void decodes_data();
    void decodes();
    void digitsAreExactlyTwentyTwoBytes();
};

void TestHexCodec::decodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("two digits, upper case") << QByteArray("3A") << 58;
    QTest::newRow("lower case gives the same value") << QByteArray("3a") << 58;
    QTest::newRow("largest value") << QByteArray("ff") << 255;
    QTest::newRow("zero") << QByteArray("00") << 0;
    QTest::newRow("mixed case") << QByteArray("aF") << 175;
    QTest::newRow("single digit is not shifted") << QByteArray("A") << 10;
    QTest::newRow("empty text") << QByteArray() << 0;
    QTest::newRow("first not a digit stops before the second") << QByteArray("G1") << 0;
    QTest::newRow("second not a digit keeps the first") << QByteArray("1G") << 1;
    QTest::newRow("leading blank stops") << QByteArray(" 1") << 0;
    QTest::newRow("sign stops") << QByteArray("-1") << 0;
    QTest::newRow("only the first two characters count") << QByteArray("123") << 18;
    QTest::newRow("third character never examined") << QByteArray("12G") << 18;

    // Neighbours of each digit range: an off-by-one in a range test shows here.
    QTest::newRow("'/' below '0'") << QByteArray("/0") << 0;
    QTest::newRow("':' above '9'") << QByteArray(":0") << 0;
    QTest::newRow("'@' below 'A'") << QByteArray("@0") << 0;
    QTest::newRow("'G' above 'F'") << QByteArray("G0") << 0;
    QTest::newRow("'`' below 'a'") << QByteArray("`0") << 0;
    QTest::newRow("'g' above 'f'") << QByteArray("g0") << 0;
    QTest::newRow("'9' then 'f'") << QByteArray("9f") << 0x9F;

    // Map lines are raw bytes: NUL and high bytes are foreign characters, never digits.
    QTest::newRow("NUL first") << QByteArray("\0A", 2) << 0;
    QTest::newRow("NUL second keeps the first digit") << QByteArray("A\0", 2) << 10;
    QTest::newRow("0xC1 is not 'A' with the high bit set") << QByteArray::fromHex("C131") << 0;
    QTest::newRow("0xB0 second is not '0' with the high bit set") << QByteArray::fromHex("31B0") << 1;
    QTest::newRow("0xFF bytes") << QByteArray::fromHex("FFFF") << 0;
    QTest::newRow("0x80 first") << QByteArray::fromHex("8030") << 0;
}

void TestHexCodec::decodes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);

    const std::int16_t value = tqm::Str2Hex(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(int(value), expected);
}

void TestHexCodec::digitsAreExactlyTwentyTwoBytes()
{
    // Every byte value once: the map check and the decoder share this digit test, so a byte it
    // takes for a digit is one the decoder reads as that digit.
    const std::string digits = "0123456789abcdefABCDEF";
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const std::size_t at = digits.find(c);
        const int expected = at == std::string::npos ? -1 : int(at < 16 ? at : at - 6);
        QCOMPARE(tqm::hexDigit(c), expected);
        QCOMPARE(int(tqm::Str2Hex(std::string_view(&c, 1))), std::max(expected, 0));
    }
}

QTEST_APPLESS_MAIN(TestHexCodec)
#include "tst_core_hexcodec.moc"
