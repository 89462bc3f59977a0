// The pieces of text handling the steps rely on: number texts, the number
// at the start of a reply, and the fields of an identity reply.
#include "link/identity_fields.h"
#include "window/number_text.h"

#include <QTest>

// Table-driven Qt tests of three kinds of text handling. numberText formats a double, and
// leadingNumber reads the number a reply begins with, which roundedWord turns into a 16-bit value.
// identityFields splits an identity reply at its commas into serial and firmware fields, and
// firmwareDateDigits takes the date digits out of the firmware field. Each _data slot fills rows
// that its matching slot fetches by column name and compares.
class TextsTest : public QObject {
    Q_OBJECT

private slots:
    // Zero and positive values get a blank where a minus sign would go, so texts of the same width
    // line up. Whole values print without a decimal point, and a fraction keeps its digits.
    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("positive") << 5.0 << " 5";
        QTest::newRow("zero") << 0.0 << " 0";
        QTest::newRow("negative") << -1.0 << "-1";
        QTest::newRow("date") << 171102.0 << " 171102";
        QTest::newRow("fraction") << 1.5 << " 1.5";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numberText(value), text);
    }

    // leadingNumber skips leading blanks and then reads a sign, digits and a point. It gives 0
    // when no number begins the text, as with an empty text, an all-blank text, a word or a lone
    // point. The word column is that number passed through roundedWord.
    void leadingNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("word");
        QTest::newRow("digit") << "1" << 1.0 << 1;
        QTest::newRow("leading blanks") << "   1" << 1.0 << 1;
        QTest::newRow("text after") << "0 locked" << 0.0 << 0;
        QTest::newRow("no number") << "locked" << 0.0 << 0;
        QTest::newRow("empty") << "" << 0.0 << 0;
        QTest::newRow("blanks only") << QString(100, ' ') << 0.0 << 0;
        QTest::newRow("sign") << "-1" << -1.0 << -1;
        // roundedWord rounds to the nearest whole number and sends ties to the even one: 1.6 gives
        // 2, and 2.5 gives 2 rather than 3.
        QTest::newRow("fraction rounds") << "1.6" << 1.6 << 2;
        QTest::newRow("half rounds to even") << "2.5" << 2.5 << 2;
        // Values past the 16-bit range are clamped, not wrapped: 99999 gives 32767, as does a
        // six-digit date.
        QTest::newRow("too big for 16 bits") << "99999" << 99999.0 << 32767;
        QTest::newRow("date digits") << "171102" << 171102.0 << 32767;
        QTest::newRow("point, no digits") << "." << 0.0 << 0;
    }
    void leadingNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, word);
        QCOMPARE(leadingNumber(text), number);
        QCOMPARE(roundedWord(leadingNumber(text)), int16_t(word));
    }

    // hasSerial needs the third comma field to be seven characters long before its leading blank
    // is dropped: a blank plus six digits passes, seven digits pass, six digits alone fail. The
    // firmware field is everything after the third comma, later commas included. With fewer than
    // three commas every field is empty.
    void identities_data()
    {
        QTest::addColumn<QString>("idn");
        QTest::addColumn<bool>("hasSerial");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("date");
        // Date digits are taken from after "Ver", with or without a blank, or from the third
        // character when there is no "Ver". The full stops are removed without padding, so
        // one-digit parts stay one digit, and any words after the date stay in the text.
        QTest::newRow("usual") << "ARX Electronics,6240, 123456,Ver 17.11.02" << true << "123456" << "Ver 17.11.02"
                               << "171102";
        QTest::newRow("no blank after Ver") << "ARX Electronics,6240, 123456,Ver18.06.18" << true << "123456"
                                            << "Ver18.06.18" << "180618";
        QTest::newRow("one-digit parts") << "ARX Electronics,6240, 123456,Ver 18.6.1" << true << "123456"
                                         << "Ver 18.6.1" << "1861";
        QTest::newRow("words after the date") << "ARX Electronics,6240, 123456,Ver 17.11.02 rev 01.09" << true
                                              << "123456" << "Ver 17.11.02 rev 01.09" << "171102 rev 01";
        QTest::newRow("no full stop") << "ARX Electronics,6240, 123456,Ver 171102" << true << "123456"
                                      << "Ver 171102" << "171102";
        QTest::newRow("no Ver: from the third character") << "ARX Electronics,6240, 123456,D 17.11.02" << true
                                                          << "123456" << "D 17.11.02" << "171102";
        QTest::newRow("fourth comma stays in the firmware field")
            << "ARX Electronics,6240, 123456,Ver 17.11.02,extra" << true << "123456" << "Ver 17.11.02,extra"
            << "171102";
        QTest::newRow("exactly seven serial characters") << "ARX Electronics,6240,1234567,Ver 17.11.02" << true
                                                         << "1234567" << "Ver 17.11.02" << "171102";
        QTest::newRow("six serial characters") << "ARX Electronics,6240,123456,Ver 17.11.02" << false << ""
                                               << "Ver 17.11.02" << "171102";
        QTest::newRow("two commas") << "ARX Electronics,6240, 123456" << false << "" << "" << "";
        QTest::newRow("no comma") << "ARX Electronics 6240" << false << "" << "" << "";
    }
    void identities()
    {
        QFETCH(QString, idn);
        QFETCH(bool, hasSerial);
        QFETCH(QString, serial);
        QFETCH(QString, firmware);
        QFETCH(QString, date);
        const IdentityFields fields = identityFields(idn);
        QCOMPARE(fields.hasSerial, hasSerial);
        QCOMPARE(fields.serial, serial);
        QCOMPARE(fields.firmware, firmware);
        QCOMPARE(firmwareDateDigits(fields.firmware), date);
        // Only the number before the first blank counts as the date, so trailing words such as
        // "rev 01" do not change it. When there is no blank, indexOf gives -1 and left(-1) keeps
        // the whole text.
        if (!date.isEmpty()) // the date compared is the number the digits start with
            QCOMPARE(leadingNumber(date), leadingNumber(date.left(date.indexOf(' '))));
    }
};

// QTEST_MAIN supplies main, which runs the private slots. The moc include is needed because this
// .cpp defines a Q_OBJECT class.
QTEST_MAIN(TextsTest)
#include "texts_test.moc"
