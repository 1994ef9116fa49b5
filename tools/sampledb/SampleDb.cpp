#include "SampleDb.h"

#include "SampleText.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sampledb {

namespace {

using text::Entry;

// SplitMix64: the same numbers on every platform and library, which the standard
// distributions do not promise.
class Rng {
public:
    explicit Rng(quint64 seed) : state_(seed) {}
    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // lo..hi inclusive; the bias of the modulo is of no concern here.
    int between(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<quint64>(hi - lo + 1));
    }
    int below(qsizetype n) { return between(0, static_cast<int>(n) - 1); }
    bool chance(int inN) { return next() % static_cast<quint64>(inN) == 0; }

private:
    quint64 state_;
};

// A stable hash for per-name values; qHash is seeded per process.
quint32 Fnv(const QString& text) {
    quint32 h = 2166136261u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

struct Plan {
    int summariesLo, summariesHi; // per category
    int detailsLo, detailsHi;     // per summary
    int members;
};

Plan PlanFor(SampleSize size) {
    if (size == SampleSize::Large)
        return {270, 396, 12, 48, 200000};
    return {14, 26, 6, 27, 5000};
}

const QVariant kNullText = db::Statement::nullOf(QMetaType::QString);
const QVariant kNullInt = db::Statement::nullOf(QMetaType::Int);
const QVariant kNullDouble = db::Statement::nullOf(QMetaType::Double);
const QVariant kNullDate = db::Statement::nullOf(QMetaType::QDate);

QVariant Text(const QString& value) {
    return value.isNull() ? kNullText : QVariant(value);
}
QVariant Yen(qint64 sen) {
    return sen < 0 ? kNullDouble : QVariant(static_cast<double>(sen) / 100.0);
}

// One prepared insert for a whole table: the text stays the same from row to row, so the
// data layer keeps its prepared handle within the transaction.
class Inserter {
public:
    Inserter(db::Connection& connection, const QString& table, const QStringList& columns)
        : statement_(connection) {
        statement_.add("Insert into " + table);
        statement_.add("(" + columns.join(',') + ")");
        statement_.add("Values");
        statement_.add("(:" + columns.join(",:") + ")");
    }
    Inserter& set(const QString& column, const QVariant& value) {
        statement_.bind(column, value);
        return *this;
    }
    void run() { statement_.execute(); }

private:
    db::Statement statement_;
};

void Run(db::Connection& connection, const QStringList& lines) {
    db::Statement statement(connection);
    statement.setLines(lines);
    statement.execute();
}

// Yen amounts with sen are kept only below 100 yen, as price lists do.
qint64 RoundSen(qint64 sen) {
    return sen >= 10000 ? (sen + 50) / 100 * 100 : sen;
}

qint64 VariantSen(const Entry& entry, int variant) {
    return RoundSen(entry.priceSen * (100 + 15 * std::max(variant, 0)) / 100);
}

// The same name always gets the same margin, so a member's selling price follows its cost.
qint64 SellingSen(const QString& name, qint64 costSen) {
    return RoundSen(costSen * (112 + static_cast<qint64>(Fnv(name) % 24)) / 100);
}

QString NameWithVariant(const Entry& entry, int variant) {
    return variant < 0 ? entry.name : entry.name + ' ' + entry.variants[variant];
}

int DrawVariant(Rng& rng, const Entry& entry) {
    return entry.variants.isEmpty() ? -1 : rng.below(entry.variants.size());
}

// FLOOR(TAN_SUU * price) as the database computes it must be the floor of the exact decimal
// product, and that product must not lie just below a whole number, where the program's
// truncation with its 0.0001 tolerance would round up. Quantities are in 1/10000, prices in sen.
bool AmountIsUnambiguous(qint64 quantity, qint64 priceSen) {
    const qint64 exact = quantity * priceSen; // in 1/1000000 yen
    const qint64 whole = exact / 1000000;
    const qint64 fraction = exact % 1000000;
    if (fraction != 0 && (fraction < 1000 || fraction > 999000))
        return false;
    const double product =
        (static_cast<double>(quantity) / 10000.0) * (static_cast<double>(priceSen) / 100.0);
    return std::floor(product) == static_cast<double>(whole);
}

qint64 DrawQuantity(Rng& rng, const Entry& entry) {
    qint64 quantity;
    if (entry.kamoku / 100 == 2)
        quantity = rng.between(50, 6000);
    else if (entry.unit == QStringLiteral("式"))
        quantity = rng.chance(5) ? rng.between(1, 30) * 1000 : 10000;
    else
        quantity = rng.between(100, 50000);
    // Entered with anything from none to four decimals.
    static const qint64 steps[] = {10000, 1000, 100, 10, 1};
    const qint64 step = steps[rng.between(0, 4)];
    return std::max(step, (quantity + step / 2) / step * step);
}

struct Summary {
    int category = 0;
    int cnt = 0;
    int bangou = 0;
    QString name01;
    QString name02;
    QString tan;
    double kin01 = 0;
    double kin02 = 0;
};

struct Line {
    const Entry* entry = nullptr;
    int variant = -1;
    int entryIndex = -1; // into the category's entries, -1 for labour and sundries
};

std::vector<Summary> MakeSummaries(const Plan& plan) {
    Rng rng(0x5A11A6E01ULL);
    const QStringList remarks = text::SummaryRemarks();
    std::vector<Summary> all;
    const auto& categories = text::Categories();
    for (int c = 0; c < static_cast<int>(categories.size()); ++c) {
        const text::Category& category = categories[c];
        const int n = rng.between(plan.summariesLo, plan.summariesHi);
        std::vector<Summary> list;
        int bangou = 0;
        for (int i = 0; i < n; ++i) {
            Summary s;
            s.category = c;
            // Deleted summaries leave gaps in the numbers.
            bangou += rng.chance(10) ? 2 : 1;
            s.bangou = bangou;
            const text::Work& work = category.works[rng.below(category.works.size())];
            s.name01 = work.variants.isEmpty()
                           ? work.name
                           : work.name + ' ' + work.variants[rng.below(work.variants.size())];
            s.name02 = rng.chance(10) ? QString() : remarks[rng.below(remarks.size())];
            s.tan = work.unit;
            list.push_back(std::move(s));
        }
        // Rows inserted at the cursor later on: their numbers are higher than their
        // neighbours', so stored order and summary numbers differ.
        for (int moves = n / 8; moves > 0; --moves) {
            const int from = rng.between(n / 2, n - 1);
            const int to = rng.between(0, from);
            std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
        }
        for (int i = 0; i < n; ++i) {
            list[i].cnt = i + 1;
            all.push_back(std::move(list[i]));
        }
    }
    return all;
}

std::vector<Line> MakeLines(Rng& rng, const Plan& plan, const text::Category& category) {
    std::vector<Line> lines;
    if (rng.chance(60))
        return lines; // a summary whose details were never entered
    const int count = rng.between(plan.detailsLo, plan.detailsHi);
    const int labour = std::min(count - 1, 1 + rng.between(0, std::min(2, count / 4)));
    std::vector<int> materials;
    for (int i = 0; i < static_cast<int>(category.entries.size()); ++i)
        if (category.entries[i].kamoku / 100 == 1)
            materials.push_back(i);
    const auto& common = text::CommonEntries();
    auto draw = [&](int i) -> Line {
        if (i < labour)
            return {&category.labour[rng.below(category.labour.size())], -1, -1};
        int index = -1;
        // At least one material, so that every list holds two cost classes.
        if (i == labour)
            index = materials[rng.below(materials.size())];
        else if (rng.between(0, 99) < 80)
            index = rng.below(category.entries.size());
        if (index < 0)
            return {&common[rng.below(common.size())], -1, -1};
        const Entry& entry = category.entries[index];
        return {&entry, DrawVariant(rng, entry), index};
    };
    auto used = [&](const Line& l) {
        return std::any_of(lines.begin(), lines.end(), [&](const Line& o) {
            return o.entry == l.entry && o.variant == l.variant;
        });
    };
    for (int i = 0; i < count; ++i) {
        // A member seldom appears twice in one list; long lists may run out of fresh ones.
        Line line = draw(i);
        for (int tries = 0; tries < 8 && used(line); ++tries)
            line = draw(i);
        lines.push_back(line);
    }
    for (int i = static_cast<int>(lines.size()) - 1; i > 0; --i)
        std::swap(lines[i], lines[rng.between(0, i)]);
    // Stored order is the order of entry; a load that sorts by cost category must show a
    // change, so no list of several lines is stored sorted.
    auto byKamoku = [](const Line& a, const Line& b) { return a.entry->kamoku < b.entry->kamoku; };
    if (lines.size() > 1 && std::is_sorted(lines.begin(), lines.end(), byKamoku))
        std::swap(lines.front(), lines.back());
    return lines;
}

int InsertCategories(db::Connection& connection) {
    db::Transaction tx(connection);
    Inserter insert(connection, "MAS_BUI", {"CNT", "BUI", "NAME_01"});
    int cnt = 0;
    for (const text::Category& category : text::Categories())
        insert.set("CNT", ++cnt).set("BUI", category.bui).set("NAME_01", category.name).run();
    tx.commit();
    return cnt;
}

int InsertUnits(db::Connection& connection) {
    db::Transaction tx(connection);
    Inserter insert(connection, "LOOK_TANI", {"CD", "NAME"});
    int cd = 0;
    for (const QString& unit : text::Units())
        insert.set("CD", ++cd).set("NAME", unit).run();
    tx.commit();
    return cd;
}

int InsertDetails(db::Connection& connection, const Plan& plan, std::vector<Summary>& summaries) {
    Rng rng(0xDE7A11500ULL);
    const auto& categories = text::Categories();
    db::Transaction tx(connection);
    Inserter insert(connection, "MAS_SIAGE02",
                    {"CNT", "BUI", "BANGOU", "KAMOKU", "NAME_01", "NAME_02", "TAN_SUU", "TAN",
                     "KIN_01", "KIN_02", "KIN_03", "KIN_04", "BL_KUBUN", "BM_KUBUN", "BS_KUBUN"});
    int rows = 0;
    for (Summary& summary : summaries) {
        const text::Category& category = categories[summary.category];
        const std::vector<Line> lines = MakeLines(rng, plan, category);
        double sumCost = 0;
        double sumSales = 0;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            const Line& line = lines[i];
            const Entry& entry = *line.entry;
            const QString name = NameWithVariant(entry, line.variant);
            qint64 cost = VariantSen(entry, line.variant);
            // Some summaries still carry last year's price of a member.
            if (rng.chance(10))
                cost = RoundSen(cost * 95 / 100);
            const qint64 sell = SellingSen(name, cost);
            qint64 quantity = DrawQuantity(rng, entry);
            for (int tries = 0;
                 !(AmountIsUnambiguous(quantity, cost) && AmountIsUnambiguous(quantity, sell));
                 ++tries)
                quantity = tries < 20 ? DrawQuantity(rng, entry) : 10000;
            const double tanSuu = static_cast<double>(quantity) / 10000.0;
            const double kin01 = static_cast<double>(cost) / 100.0;
            const double kin02 = static_cast<double>(sell) / 100.0;
            // Exactly what FLOOR(TAN_SUU*KIN_01) gives in the database.
            const double kin03 = std::floor(tanSuu * kin01);
            const double kin04 = std::floor(tanSuu * kin02);
            sumCost += kin03;
            sumSales += kin04;
            const QStringList remarks = text::DetailRemarks(entry.kamoku / 100);
            const bool fromMaster = line.entryIndex >= 0;
            insert.set("CNT", i + 1)
                .set("BUI", category.bui)
                .set("BANGOU", summary.bangou)
                .set("KAMOKU", entry.kamoku)
                .set("NAME_01", name)
                .set("NAME_02", Text(remarks[rng.below(remarks.size())]))
                .set("TAN_SUU", tanSuu)
                .set("TAN", entry.unit)
                .set("KIN_01", kin01)
                .set("KIN_02", kin02)
                .set("KIN_03", kin03)
                .set("KIN_04", kin04)
                .set("BL_KUBUN", fromMaster ? QVariant(summary.category + 1) : kNullInt)
                .set("BM_KUBUN", fromMaster ? QVariant(line.entryIndex + 1) : kNullInt)
                .set("BS_KUBUN", fromMaster ? QVariant(line.variant + 1) : kNullInt)
                .run();
            ++rows;
        }
        summary.kin01 = sumCost;
        summary.kin02 = sumSales;
    }
    tx.commit();
    return rows;
}

int InsertSummaries(db::Connection& connection, const std::vector<Summary>& summaries) {
    const auto& categories = text::Categories();
    db::Transaction tx(connection);
    Inserter insert(connection, "MAS_SIAGE01",
                    {"CNT", "BUI", "BANGOU", "NAME_01", "NAME_02", "KIN_01", "KIN_02", "TAN"});
    for (const Summary& s : summaries) {
        insert.set("CNT", s.cnt)
            .set("BUI", categories[s.category].bui)
            .set("BANGOU", s.bangou)
            .set("NAME_01", s.name01)
            .set("NAME_02", Text(s.name02))
            .set("KIN_01", s.kin01)
            .set("KIN_02", s.kin02)
            .set("TAN", s.tan)
            .run();
    }
    tx.commit();
    return static_cast<int>(summaries.size());
}

// Older entries typed letters and digits in full width. Only those: the full-width forms of
// '-' and '~' are among what SJIS_0208 rejects.
QString FullWidthAlnum(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            c = QChar(c.unicode() + 0xFEE0);
    return out;
}

struct MemberRow {
    int blKubun = 0;
    int bmKubun = 0;
    QVariant bsKubun;
    text::Member member;
};

MemberRow DrawMember(Rng& rng) {
    const auto& categories = text::Categories();
    const int c = rng.below(categories.size());
    const text::Category& category = categories[c];
    MemberRow row;
    const Entry* entry = nullptr;
    const int pick = rng.between(0, 99);
    if (pick < 10) {
        const int i = rng.below(category.labour.size());
        entry = &category.labour[i];
        row.blKubun = c + 1;
        row.bmKubun = static_cast<int>(category.entries.size()) + i + 1;
    } else if (pick < 15) {
        const auto& common = text::CommonEntries();
        const int i = rng.below(common.size());
        entry = &common[i];
        row.blKubun = 99;
        row.bmKubun = i + 1;
    } else {
        const int i = rng.below(category.entries.size());
        entry = &category.entries[i];
        row.blKubun = c + 1;
        row.bmKubun = i + 1;
    }
    const int variant = DrawVariant(rng, *entry);
    row.bsKubun = rng.chance(20) ? kNullInt : QVariant(variant + 1);

    text::Member& m = row.member;
    m.kamoku = entry->kamoku;
    m.name01 = NameWithVariant(*entry, variant);
    if (rng.chance(25))
        m.name01 = FullWidthAlnum(m.name01);
    if (!rng.chance(12)) {
        const QStringList remarks = text::MemberRemarks();
        m.name02 = remarks[rng.below(remarks.size())];
        if (rng.chance(2))
            m.name02 += QStringLiteral(" 品番 %1-%2")
                            .arg(QChar('A' + rng.between(0, 25)))
                            .arg(rng.between(0, 9999), 4, 10, QChar('0'));
    }
    m.tani = entry->unit;
    if (entry->kamoku / 100 == 1 && rng.chance(100)) {
        const QStringList packs = text::PackUnits();
        m.tani = packs[rng.below(packs.size())];
    }
    m.costSen = RoundSen(VariantSen(*entry, variant) * rng.between(90, 110) / 100);
    m.sellSen = SellingSen(m.name01, m.costSen);
    m.listSen = rng.chance(10) ? -1 : (m.sellSen * rng.between(120, 160) / 100 + 500) / 1000 * 1000;
    m.endDated = rng.chance(50);
    return row;
}

int InsertMembers(db::Connection& connection, const Plan& plan, bool jisOnly) {
    Rng rng(0xB0211A1ULL);
    std::vector<text::Member> specials = text::SpecialMembers();
    for (const text::ExtendedMember& m : text::ExtendedMembers())
        specials.push_back(jisOnly ? m.jis : m.extended);
    const int n = plan.members;
    const int specialCount = static_cast<int>(specials.size());

    db::Transaction tx(connection);
    Inserter insert(connection, "MAS_BUZAI",
                    {"M_NO", "BL_KUBUN", "BM_KUBUN", "BS_KUBUN", "NAME01", "NAME02", "TANI",
                     "KIN_01", "KIN_02", "KIN_06", "KU_KAMOKU", "E_DATE04"});
    const QDate firstEndDate(2016, 3, 31);
    int special = 0;
    for (int mNo = 1; mNo <= n; ++mNo) {
        MemberRow row;
        // The hand-written members are spread over the master, not bunched at one end.
        if (special < specialCount && mNo == (special + 1) * n / (specialCount + 1)) {
            row.blKubun = 98;
            row.bmKubun = special + 1;
            row.bsKubun = kNullInt;
            row.member = specials[special++];
        } else {
            row = DrawMember(rng);
        }
        const text::Member& m = row.member;
        insert.set("M_NO", mNo)
            .set("BL_KUBUN", row.blKubun)
            .set("BM_KUBUN", row.bmKubun)
            .set("BS_KUBUN", row.bsKubun)
            .set("NAME01", Text(m.name01))
            .set("NAME02", Text(m.name02))
            .set("TANI", Text(m.tani))
            .set("KIN_01", Yen(m.costSen))
            .set("KIN_02", Yen(m.sellSen))
            .set("KIN_06", Yen(m.listSen))
            .set("KU_KAMOKU", m.kamoku)
            .set("E_DATE04",
                 m.endDated ? QVariant(firstEndDate.addDays(rng.between(0, 2900))) : kNullDate)
            .run();
    }
    tx.commit();
    return n;
}

} // namespace

void CreateSuiteTables(db::Connection& connection) {
    Run(connection,
        {"CREATE TABLE MAS_BUI (", "CNT INTEGER,", "BUI INTEGER,", "NAME_01 VARCHAR(40))"});
    Run(connection, {"CREATE TABLE MAS_SIAGE01 (", "CNT SMALLINT NOT NULL,", "BUI SMALLINT,",
                     "BANGOU INTEGER,", "NAME_01 VARCHAR(40),", "NAME_02 VARCHAR(40),",
                     "KIN_01 DOUBLE PRECISION,", "KIN_02 DOUBLE PRECISION,", "TAN VARCHAR(6))"});
    Run(connection, {"CREATE TABLE MAS_SIAGE02 (",
                     "CNT SMALLINT NOT NULL,",
                     "BUI SMALLINT,",
                     "BANGOU INTEGER,",
                     "KAMOKU SMALLINT,",
                     "NAME_01 VARCHAR(40),",
                     "NAME_02 VARCHAR(40),",
                     "TAN_SUU DOUBLE PRECISION,",
                     "TAN VARCHAR(6),",
                     "KIN_01 DOUBLE PRECISION,",
                     "KIN_02 DOUBLE PRECISION,",
                     "KIN_03 DOUBLE PRECISION,",
                     "KIN_04 DOUBLE PRECISION,",
                     "BL_KUBUN SMALLINT,",
                     "BM_KUBUN SMALLINT,",
                     "BS_KUBUN INTEGER,",
                     "KETA SMALLINT,",
                     "KOUSYU SMALLINT,",
                     "T_CD_2 INTEGER,",
                     "NAME_03 VARCHAR(40),",
                     "WHSUU DOUBLE PRECISION,",
                     "WHROS DOUBLE PRECISION)"});
    Run(connection, {"CREATE TABLE MAS_BUZAI (", "M_NO INTEGER NOT NULL,", "BL_KUBUN SMALLINT,",
                     "BM_KUBUN SMALLINT,", "BS_KUBUN INTEGER,", "NAME01 VARCHAR(60),",
                     "NAME02 VARCHAR(60),", "TANI VARCHAR(12),", "KIN_01 DOUBLE PRECISION,",
                     "KIN_02 DOUBLE PRECISION,", "KIN_06 DOUBLE PRECISION,", "KU_KAMOKU SMALLINT,",
                     "E_DATE04 DATE,", "CONSTRAINT PK_MAS_BUZAI PRIMARY KEY (M_NO))"});
    Run(connection, {"CREATE TABLE LOOK_KAMOKU (", "CD SMALLINT,", "KUBUN SMALLINT,",
                     "BANGOU SMALLINT,", "NAME VARCHAR(30))"});
    Run(connection, {"CREATE TABLE LOOK_TANI (", "CD SMALLINT,", "NAME VARCHAR(12))"});
    // The loads select one summary's rows, the member picker filters by cost category.
    Run(connection, {"CREATE INDEX IX_MAS_SIAGE01_BUI ON MAS_SIAGE01 (BUI, BANGOU)"});
    Run(connection, {"CREATE INDEX IX_MAS_SIAGE02_BUI ON MAS_SIAGE02 (BUI, BANGOU)"});
    Run(connection, {"CREATE INDEX IX_MAS_BUZAI_KAMOKU ON MAS_BUZAI (KU_KAMOKU)"});
}

SampleCounts FillSample(db::Connection& connection, SampleSize size, bool jisOnly) {
    const Plan plan = PlanFor(size);
    SampleCounts counts;
    counts.categories = InsertCategories(connection);
    counts.units = InsertUnits(connection);
    std::vector<Summary> summaries = MakeSummaries(plan);
    counts.details = InsertDetails(connection, plan, summaries);
    counts.summaries = InsertSummaries(connection, summaries);
    counts.members = InsertMembers(connection, plan, jisOnly);
    // LOOK_KAMOKU stays empty: the program seeds it on first use.
    return counts;
}

SampleCounts CreateSampleDatabase(const db::ConnectionParams& params, SampleSize size,
                                  const QString& characterSet) {
    const bool local = !params.isRemote();
    const QString path = params.database();
    if (local && QFileInfo::exists(path))
        throw db::Error(
            QStringLiteral("%1 exists already; a sample is made only as a new file.").arg(path));
    db::CreateDatabase(params, characterSet);
    const bool jisOnly = characterSet.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) != 0;
    try {
        db::Connection connection(QStringLiteral("sampledb"));
        connection.setParams(params.lines());
        CreateSuiteTables(connection);
        return FillSample(connection, size, jisOnly);
    } catch (...) {
        // A half-filled sample would pass for a whole one.
        if (local)
            QFile::remove(path);
        throw;
    }
}

} // namespace sampledb
