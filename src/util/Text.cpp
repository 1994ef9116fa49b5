#include "Text.h"

#include <string_view>

namespace util {

namespace {

// Half-width katakana U+FF61..U+FF9F and the full-width character of each, position by
// position. Both directions are read from this one table so they cannot disagree.
constexpr char16_t kHalfKanaFirst = 0xFF61;
constexpr char16_t kHalfKanaLast = 0xFF9F;
constexpr std::u16string_view kFullOfHalfKana =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(kFullOfHalfKana.size() == kHalfKanaLast - kHalfKanaFirst + 1);

constexpr char16_t kHalfVoicedMark = 0xFF9E;     // ﾞ
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F; // ﾟ

// Bases whose voiced form is the next code point (カ -> ガ, ハ -> バ).
constexpr std::u16string_view kVoicedNext = u"カキクケコサシスセソタチツテトハヒフヘホ";
// Bases whose semi-voiced form is two code points on (ハ -> パ).
constexpr std::u16string_view kSemiVoicedNext = u"ハヒフヘホ";
// Voiced forms that lie elsewhere in the block.
constexpr std::u16string_view kVoicedOtherBase = u"ウワヲ";
constexpr std::u16string_view kVoicedOther = u"ヴヷヺ";

constexpr char16_t kFullAsciiFirst = 0xFF01;
constexpr char16_t kFullAsciiLast = 0xFF5E;
constexpr char16_t kFullAsciiOffset = 0xFF01 - 0x21;
constexpr char16_t kIdeographicBlank = 0x3000;

bool contains(std::u16string_view set, char16_t c) {
    return set.find(c) != std::u16string_view::npos;
}

// The half-width form of a full-width katakana or kana punctuation, or 0.
char16_t halfKanaOf(char16_t c) {
    const auto i = kFullOfHalfKana.find(c);
    return i == std::u16string_view::npos ? 0 : static_cast<char16_t>(kHalfKanaFirst + i);
}

char16_t voicedOf(char16_t base) {
    if (contains(kVoicedNext, base))
        return base + 1;
    const auto i = kVoicedOtherBase.find(base);
    return i == std::u16string_view::npos ? 0 : kVoicedOther[i];
}

char16_t semiVoicedOf(char16_t base) {
    return contains(kSemiVoicedNext, base) ? base + 2 : 0;
}

} // namespace

QString ToHalfWidth(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= kFullAsciiFirst && c <= kFullAsciiLast) {
            out += QChar(c - kFullAsciiOffset);
        } else if (c == kIdeographicBlank) {
            out += QChar(' ');
        } else if (const char16_t half = halfKanaOf(c)) {
            out += QChar(half);
        } else if (contains(kVoicedNext, c - 1)) {
            out += QChar(halfKanaOf(c - 1));
            out += QChar(kHalfVoicedMark);
        } else if (contains(kSemiVoicedNext, c - 2)) {
            out += QChar(halfKanaOf(c - 2));
            out += QChar(kHalfSemiVoicedMark);
        } else if (const auto i = kVoicedOther.find(c); i != std::u16string_view::npos) {
            out += QChar(halfKanaOf(kVoicedOtherBase[i]));
            out += QChar(kHalfVoicedMark);
        } else {
            out += qc;
        }
    }
    return out;
}

QString ToFullWidth(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x21 && c <= 0x7E) {
            out += QChar(c + kFullAsciiOffset);
        } else if (c == ' ') {
            out += QChar(kIdeographicBlank);
        } else if (c >= kHalfKanaFirst && c <= kHalfKanaLast) {
            const char16_t full = kFullOfHalfKana[c - kHalfKanaFirst];
            const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
            char16_t combined = 0;
            if (next == kHalfVoicedMark)
                combined = voicedOf(full);
            else if (next == kHalfSemiVoicedMark)
                combined = semiVoicedOf(full);
            if (combined) {
                out += QChar(combined);
                ++i;
            } else {
                out += QChar(full);
            }
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString ToKatakana(const QString& text) {
    QString out = text;
    for (QChar& qc : out) {
        const char16_t c = qc.unicode();
        // ぁ..ゖ and the iteration marks ゝゞ sit 0x60 below their katakana.
        if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E)
            qc = QChar(c + 0x60);
    }
    return out;
}

QString ToUpperCase(const QString& text) {
    QString out = text;
    for (QChar& qc : out) {
        const char16_t c = qc.unicode();
        if (c >= 'a' && c <= 'z')
            qc = QChar(c - ('a' - 'A'));
    }
    return out;
}

QStringList SearchForms(const QString& text) {
    const QString half = ToHalfWidth(ToKatakana(text));
    const QString upper = ToUpperCase(half);
    return {text, half, upper, ToFullWidth(text), ToFullWidth(upper)};
}

namespace {

// Code page 932 and JIS X 0208 read these byte codes as different characters.
struct FormPair {
    char16_t cp932;
    char16_t jis;
};
constexpr FormPair kFormPairs[] = {
    {u'\uFF5E', u'\u301C'}, // 0x8160 ～ 〜
    {u'\uFF0D', u'\u2212'}, // 0x817C － −
    {u'\u2225', u'\u2016'}, // 0x8161 ∥ ‖
    {u'\uFFE0', u'\u00A2'}, // 0x8191 ￠ ¢
    {u'\uFFE1', u'\u00A3'}, // 0x8192 ￡ £
    {u'\uFFE2', u'\u00AC'}, // 0x81CA ￢ ¬
};

} // namespace

QString ToJisX0208Forms(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        for (const FormPair& pair : kFormPairs)
            if (c.unicode() == pair.cp932)
                c = QChar(pair.jis);
    return out;
}

} // namespace util
