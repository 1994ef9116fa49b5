#include "util/Csv.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <QtTest>

using namespace util;

class TestUtil : public QObject {
    Q_OBJECT

private slots:
    void parseAmount_data();
    void parseAmount();
    void roundAmount_data();
    void roundAmount();
    void textToInt_data();
    void textToInt();
    void floatToText_data();
    void floatToText();

    void halfWidth_data();
    void halfWidth();
    void fullWidth_data();
    void fullWidth();
    void halfWidthKanaAgreesWithCompatibilityForms();
    void fullWidthAsciiAgreesWithCompatibilityForms();
    void katakana_data();
    void katakana();
    void upperCase_data();
    void upperCase();
    void searchForms();

    void formulaSafeText_data();
    void formulaSafeText();
    void parseCsv_data();
    void parseCsv();
};

void TestUtil::parseAmount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("separators") << "1,234" << 1234.0;
    QTest::newRow("negative mark") << "▲1,234" << -1234.0;
    QTest::newRow("blanks around") << " 12 " << 12.0;
    QTest::newRow("blanks inside") << "1 234" << 1234.0;
    QTest::newRow("quoted") << "\"1,234.5\"" << 1234.5;
    QTest::newRow("mark after the digits") << "1,234▲" << 0.0;
    QTest::newRow("unit after the digits") << "1234円" << 0.0;
    QTest::newRow("plain negative") << "-0.25" << -0.25;
    QTest::newRow("exponent") << "1.5e3" << 1500.0;
    QTest::newRow("sign only") << "▲" << 0.0;
    QTest::newRow("two decimal points") << "1.2.3" << 0.0;
    QTest::newRow("ideographic blank is kept") << "　12" << 0.0;
    QTest::newRow("trailing ideographic blank") << "12　" << 0.0;
    QTest::newRow("tab") << "\t12" << 0.0;
    QTest::newRow("full-width digits") << "１２" << 0.0;
    QTest::newRow("overflow") << "1e400" << 0.0;
    QTest::newRow("infinity word") << "inf" << 0.0;
}

void TestUtil::parseAmount() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(ParseAmount(text), expected);
}

void TestUtil::roundAmount_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("expected");
    QTest::newRow("half up, 4 places") << 1.23455 << 2 << -10000 << 1.2346;
    QTest::newRow("half up, 4 places, negative") << -1.23455 << 2 << -10000 << -1.2346;
    QTest::newRow("half up, tiny") << 0.00004 << 2 << -10000 << 0.0;
    QTest::newRow("half up, tiny negative") << -0.00004 << 2 << -10000 << 0.0;
    QTest::newRow("half up, binary just below") << 0.33335 << 2 << -10000 << 0.3334;
    QTest::newRow("half up, carries to the unit") << 99.99995 << 2 << -10000 << 100.0;
    QTest::newRow("half up, below half") << 1.23444 << 2 << -10000 << 1.2344;
    QTest::newRow("half up, step 0 is whole units") << 2.5 << 2 << 0 << 3.0;
    QTest::newRow("half up, step 0 negative") << -2.5 << 2 << 0 << -3.0;
    QTest::newRow("toward zero") << 1234.5678 << -1 << -1 << 1234.0;
    QTest::newRow("toward zero, negative") << -1234.5678 << -1 << -1 << -1234.0;
    QTest::newRow("toward zero, nudged up") << 2.99995 << -1 << -1 << 3.0;
    QTest::newRow("toward zero, nudged down negative") << -2.99995 << -1 << -1 << -3.0;
    QTest::newRow("toward zero, within the nudge") << 1234.99995 << -1 << -1 << 1235.0;
    QTest::newRow("toward zero, outside the nudge") << 1234.9998 << -1 << -1 << 1234.0;
    QTest::newRow("toward zero, step 0") << 7.9 << -1 << 0 << 7.0;
    QTest::newRow("unchanged") << 1.23456789 << 0 << -10000 << 1.23456789;
    QTest::newRow("unchanged, negative") << -5.55 << 0 << -1 << -5.55;
}

void TestUtil::roundAmount() {
    QFETCH(double, value);
    QFETCH(int, mode);
    QFETCH(int, step);
    QFETCH(double, expected);
    // The results are multiples of the step divided once, so they must match exactly.
    const double actual = RoundAmount(value, mode, step);
    QVERIFY2(actual == expected,
             qPrintable(QString("%1 != %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

void TestUtil::textToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digits") << "12" << 12;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("leading blank") << " 7" << 7;
    QTest::newRow("trailing blank") << "7 " << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("digits then letters") << "12a" << 0;
    QTest::newRow("sign only") << "-" << 0;
    QTest::newRow("blanks only") << "   " << 0;
    QTest::newRow("full-width digits") << "１２" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("too large") << "2147483648" << 0;
    QTest::newRow("far too large") << "99999999999" << 0;
}

void TestUtil::textToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(TextToInt(text), expected);
}

void TestUtil::floatToText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 1234.0 << "1234";
    QTest::newRow("negative fraction") << -1.5 << "-1.5";
    QTest::newRow("four places") << 1.2346 << "1.2346";
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "0.3";
    QTest::newRow("large amount") << 123456789012.0 << "123456789012";
}

void TestUtil::floatToText() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatToText(value), expected);
}

void TestUtil::halfWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("latin and digits") << "ＡＢＣｘｙｚ０１９"
                                      << "ABCxyz019";
    QTest::newRow("ends of the ascii block") << "！～＼"
                                             << "!~\\";
    QTest::newRow("ideographic blank") << "型枠　工"
                                       << "型枠 工";
    QTest::newRow("plain katakana") << "ボルトナット"
                                    << "ﾎﾞﾙﾄﾅｯﾄ";
    QTest::newRow("voiced and semi-voiced") << "ガザダバパヴ"
                                            << "ｶﾞｻﾞﾀﾞﾊﾞﾊﾟｳﾞ";
    QTest::newRow("small kana") << "ァィゥェォャュョッ"
                                << "ｧｨｩｪｫｬｭｮｯ";
    QTest::newRow("kana punctuation") << "。「」、・ー"
                                      << "｡｢｣､･ｰ";
    QTest::newRow("no half-width form") << "ヵヶヰヱヮ"
                                        << "ヵヶヰヱヮ";
    QTest::newRow("kanji and hiragana stay") << "型枠工ひらがな"
                                             << "型枠工ひらがな";
    QTest::newRow("mixed name") << "型枠工（普通）　Ｍ１２"
                                << "型枠工(普通) M12";
    QTest::newRow("already half-width") << "ｶﾞ abc 12"
                                        << "ｶﾞ abc 12";
}

void TestUtil::halfWidth() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToHalfWidth(text), expected);
}

void TestUtil::fullWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ascii and blank") << "AZ az 09!~"
                                     << "ＡＺ　ａｚ　０９！～";
    QTest::newRow("plain katakana") << "ﾅｯﾄ"
                                    << "ナット";
    QTest::newRow("combines voiced marks") << "ｶﾞﾊﾞﾊﾟｳﾞ"
                                           << "ガバパヴ";
    QTest::newRow("mark at the end") << "ﾎﾞﾙﾄﾞ"
                                     << "ボルド";
    QTest::newRow("base at the end") << "ﾎﾞﾙﾄ"
                                     << "ボルト";
    QTest::newRow("no voiced form") << "ｱﾞﾅﾟ"
                                    << "ア゛ナ゜";
    QTest::newRow("lone marks") << "ﾞﾟ"
                                << "゛゜";
    QTest::newRow("doubled mark") << "ﾊﾟﾟ"
                                  << "パ゜";
    QTest::newRow("kana punctuation") << "｡｢｣､･ｰ"
                                      << "。「」、・ー";
    QTest::newRow("kanji stays") << "型枠"
                                 << "型枠";
    QTest::newRow("already full-width") << "ＡＢ　ガ"
                                        << "ＡＢ　ガ";
}

void TestUtil::fullWidth() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToFullWidth(text), expected);
}

// Unicode's compatibility decomposition knows the full-width form of every half-width
// katakana and composes a base with its mark where a single character exists; it is an
// independent check of the kana table in both directions.
void TestUtil::halfWidthKanaAgreesWithCompatibilityForms() {
    const QString voiced = QStringLiteral("ﾞ");
    const QString semiVoiced = QStringLiteral("ﾟ");
    for (char16_t c = 0xFF61; c <= 0xFF9D; ++c) {
        const QString base(QChar{c});
        for (const QString& mark : {QString(), voiced, semiVoiced}) {
            const QString half = base + mark;
            const QString full = half.normalized(QString::NormalizationForm_KC);
            if (full.size() == 1) {
                QCOMPARE(ToFullWidth(half), full);
                QCOMPARE(ToHalfWidth(full), half);
            } else {
                // No combined character: the mark stays a separate full-width mark.
                const QString lone = mark == voiced ? QStringLiteral("゛") : QStringLiteral("゜");
                QCOMPARE(ToFullWidth(half), ToFullWidth(base) + lone);
            }
        }
    }
}

void TestUtil::fullWidthAsciiAgreesWithCompatibilityForms() {
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) {
        const QString full(QChar{c});
        const QString ascii = full.normalized(QString::NormalizationForm_KC);
        QCOMPARE(ToHalfWidth(full), ascii);
        QCOMPARE(ToFullWidth(ascii), full);
    }
}

void TestUtil::katakana_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("kana") << "かな"
                          << "カナ";
    QTest::newRow("voiced") << "がぱゔ"
                            << "ガパヴ";
    QTest::newRow("ends of the block") << "ぁゖ"
                                       << "ァヶ";
    QTest::newRow("iteration marks") << "ゝゞ"
                                     << "ヽヾ";
    QTest::newRow("others stay") << "型枠カナｶﾅABCー゛"
                                 << "型枠カナｶﾅABCー゛";
    QTest::newRow("mixed") << "ぼると型わく"
                           << "ボルト型ワク";
}

void TestUtil::katakana() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToKatakana(text), expected);
}

void TestUtil::upperCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters") << "abcxyz"
                             << "ABCXYZ";
    QTest::newRow("mixed") << "Ab1-c"
                           << "AB1-C";
    QTest::newRow("neighbours of the letters") << "`{@["
                                               << "`{@[";
    QTest::newRow("full-width letters stay") << "ａｂｃ"
                                             << "ａｂｃ";
    QTest::newRow("accented letters stay") << "éß"
                                           << "éß";
    QTest::newRow("kana stays") << "かなｶﾅ"
                                << "かなｶﾅ";
}

void TestUtil::upperCase() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ToUpperCase(text), expected);
}

void TestUtil::searchForms() {
    const QStringList forms = SearchForms(QStringLiteral("ぼるとm12"));
    const QStringList expected{QStringLiteral("ぼるとm12"), QStringLiteral("ﾎﾞﾙﾄm12"),
                               QStringLiteral("ﾎﾞﾙﾄM12"), QStringLiteral("ぼるとｍ１２"),
                               QStringLiteral("ボルトＭ１２")};
    QCOMPARE(forms, expected);
}

void TestUtil::formulaSafeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("sum") << "=1+2"
                         << "'=1+2";
    QTest::newRow("plus") << "+81-3"
                          << "'+81-3";
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\tx"
                         << "'\tx";
    QTest::newRow("carriage return") << "\rx"
                                     << "'\rx";
    QTest::newRow("apostrophe before a formula") << "'=x"
                                                 << "''=x";
    QTest::newRow("apostrophe before text") << "'abc"
                                            << "'abc";
    QTest::newRow("sign inside") << "M12-3"
                                 << "M12-3";
    QTest::newRow("full-width equals") << QStringLiteral("＝式") << QStringLiteral("＝式");
    QTest::newRow("empty") << ""
                           << "";
}

void TestUtil::formulaSafeText() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(FormulaSafeText(text), written);
    QCOMPARE(FromFormulaSafeText(written), text);
}

void TestUtil::parseCsv_data() {
    QTest::addColumn<QString>("text");
    // Records as "line:cell|cell", and the error with its line when the text is not whole.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("error");
    QTest::newRow("CR LF, quoted and not") << "a,\"b\"\r\n\"c,d\",e\r\n"
                                           << QStringList{"1:a|b", "2:c,d|e"} << "";
    QTest::newRow("LF, no line end at the end") << "a,b\nc," << QStringList{"1:a|b", "2:c|"} << "";
    QTest::newRow("lone CR") << "a\rb" << QStringList{"1:a", "2:b"} << "";
    QTest::newRow("doubled quotes, a quote inside an unquoted cell")
        << "\"say \"\"hi\"\"\",12\" pipe" << QStringList{"1:say \"hi\"|12\" pipe"} << "";
    QTest::newRow("line breaks inside a quoted cell count as lines")
        << "\"x\r\ny\ry\",1\r\nnext" << QStringList{"1:x\r\ny\ry|1", "4:next"} << "";
    QTest::newRow("empty line") << "a\n\nb" << QStringList{"1:a", "2:", "3:b"} << "";
    QTest::newRow("quote never closed") << "a\n\"b,c\nd" << QStringList{} << "2";
}

void TestUtil::parseCsv() {
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QFETCH(QString, error);
    const CsvParse parse = ParseCsv(text);
    if (!error.isEmpty()) {
        QVERIFY(!parse.error.isEmpty());
        QCOMPARE(QString::number(parse.errorLine), error);
        return;
    }
    QVERIFY2(parse.error.isEmpty(), qPrintable(parse.error));
    QStringList got;
    for (const CsvRecord& record : parse.records)
        got << QString::number(record.line) + ':' + record.cells.join('|');
    QCOMPARE(got, records);
}

QTEST_APPLESS_MAIN(TestUtil)
#include "test_util.moc"
