#pragma once

#include <QString>
#include <QStringList>

namespace util {

// Width and kana conversions for searches in Japanese names. They work on Unicode text with
// tables of their own, so that they give the same results on every platform.

// Full-width ASCII variants, the ideographic blank, and full-width katakana with their
// punctuation become half-width; a voiced katakana becomes its base plus a separate mark
// (ガ -> ｶﾞ). Characters without a half-width form stay.
QString ToHalfWidth(const QString& text);

// The reverse of ToHalfWidth: a half-width katakana followed by its voiced or semi-voiced
// mark becomes one full-width character (ｶﾞ -> ガ) where such a character exists.
QString ToFullWidth(const QString& text);

// Hiragana become katakana, including the iteration marks ゝゞ; other characters stay.
QString ToKatakana(const QString& text);

// The letters a to z become A to Z; nothing else changes, full-width letters included.
QString ToUpperCase(const QString& text);

// The forms under which a typed search text is looked for, so that one text finds names
// stored in hiragana or katakana, half or full width, lower or upper case:
//   1. the text as typed, 2. hiragana to katakana, then half width, 3. the second upper-cased,
//   4. the text in full width, 5. the third in full width.
// Searches that need fewer take the first ones.
QStringList SearchForms(const QString& text);

// A Windows Japanese input types the code-page-932 forms ～ － ∥ ￠ ￡ ￢, which a JIS X 0208
// database (SJIS_0208) refuses although it holds the same byte codes as 〜 − ‖ ¢ £ ¬: this
// gives the text with each such form replaced by its JIS X 0208 equivalent.
QString ToJisX0208Forms(const QString& text);

} // namespace util
