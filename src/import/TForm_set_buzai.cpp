#include "TForm_set_buzai.h"

#include "data/SharedSearch.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "dialogs/SharedVariables.h"
#include "ui/ErrorBox.h"
#include "ui/FormScaling.h"
#include "ui/PagedQueryModel.h"
#include "util/Text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr const char* kMoneyMask = "#,###";
constexpr const char* kQuantityMask = "#,##0.0000;-#,##0.0000;#";

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// One search box's condition: name or remark holds one of the text's forms. Each form is bound;
// its % and _ still act as wildcards. Cast to the pattern's own length: bound alone, a pattern
// takes the column's width and a long text would fail instead of finding nothing.
void AddSearchCondition(const data::SharedSearch& search, QStringList& lines,
                        QList<std::pair<QString, QString>>& patterns, const QString& prefix,
                        const QString& text) {
    const QStringList forms = util::SearchForms(text);
    QStringList tests;
    for (int i = 0; i < forms.size(); ++i) {
        const std::optional<QString> pattern = search.containing(forms[i]);
        if (!pattern)
            continue;
        const QString name = prefix + QString::number(i + 1);
        const int length = static_cast<int>(pattern->size());
        tests << search.like("NAME_01", name, length) + " or " +
                     search.like("NAME_02", name, length);
        patterns << std::pair{name, *pattern};
    }
    // No form can match: the box passes no row.
    lines << "and (" + (tests.isEmpty() ? QStringLiteral("1 = 0") : tests.join("\nor ")) + ")";
}

} // namespace

TForm_set_buzai::TForm_set_buzai(TDM2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FDQ_1(dm.FDConnection1), FDQ_2(dm.FDConnection1), dm_(dm) {
    setObjectName(QStringLiteral("TForm_set_buzai"));
    setWindowTitle(QStringLiteral("複合部材選択"));
    resize(900, 620);
    buildControls();
}

TForm_set_buzai::~TForm_set_buzai() {
    // The grids are children, destroyed after the queries: part them from their models first.
    DBGrid1->setPagedModel(nullptr);
    DBGrid2->setPagedModel(nullptr);
    delete model1_;
    delete model2_;
}

void TForm_set_buzai::buildControls() {
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->setFixedWidth(220);
        edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    }
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
    for (QPushButton* button : {BitBtn1, BitBtn2})
        button->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->hide();

    DBGrid1 = new ui::PagedGrid(this);
    model1_ = new ui::PagedQueryModel(FDQ_1,
                                      {{"NAME_01", QStringLiteral("名称"), 260},
                                       {"NAME_02", QStringLiteral("摘要"), 220},
                                       {"TAN", QStringLiteral("単位"), 60},
                                       {"KIN_02", QStringLiteral("単価"), 100},
                                       {"KIN_01", QStringLiteral("原価"), 100},
                                       {"BUI", QStringLiteral("種"), 40},
                                       {"BANGOU", QStringLiteral("区"), 50}},
                                      this);
    model1_->setDisplayFormat(3, kMoneyMask);
    model1_->setDisplayFormat(4, kMoneyMask);
    DBGrid2 = new ui::PagedGrid(this);
    model2_ = new ui::PagedQueryModel(FDQ_2,
                                      {{"NAME_01", QStringLiteral("名称"), 260},
                                       {"NAME_02", QStringLiteral("摘要"), 220},
                                       {"TAN_SUU", QStringLiteral("単位数量"), 100},
                                       {"TAN", QStringLiteral("単位"), 60},
                                       {"KIN_02", QStringLiteral("単価"), 100},
                                       {"KIN_01", QStringLiteral("原価"), 100}},
                                      this);
    model2_->setDisplayFormat(2, kQuantityMask);
    model2_->setDisplayFormat(4, kMoneyMask);
    model2_->setDisplayFormat(5, kMoneyMask);
    for (auto [grid, model] : {std::pair{DBGrid1, model1_}, std::pair{DBGrid2, model2_}}) {
        model->setPageSize(kPageRows);
        grid->setPagedModel(model);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    DBGrid2->setFixedHeight(200);

    const QList<std::pair<QObject*, const char*>> names = {
        {Edit1, "Edit1"},     {Edit2, "Edit2"},     {BitBtn1, "BitBtn1"}, {BitBtn2, "BitBtn2"},
        {Button1, "Button1"}, {DBGrid1, "DBGrid1"}, {DBGrid2, "DBGrid2"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));

    auto* top = new QHBoxLayout;
    top->addWidget(Edit1);
    top->addWidget(Edit2);
    top->addStretch(1);
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(DBGrid2);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, DBGrid1);
    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_set_buzai::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    connect(Button1, &QPushButton::clicked, this, &TForm_set_buzai::Button1Click);
    for (QLineEdit* edit : {Edit1, Edit2})
        connect(edit, &QLineEdit::textChanged, this, &TForm_set_buzai::Edit1Change);
    for (ui::PagedGrid* grid : {DBGrid1, DBGrid2}) {
        grid->onKeyPress = [this](ui::PagedGrid&, QChar& key) { DBGrid1KeyPress(key); };
        grid->onDblClick = [this](ui::PagedGrid&) { DBGrid1DblClick(); };
    }
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm_set_buzai::scheduleFollow);

    // Key preview: the dialog sees every key before the control that has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TForm_set_buzai::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The down arrow moves on as Enter does; "(" is typed like any other character.
        if (!IsEnter(keyEvent) && keyEvent->key() != Qt::Key_Down)
            return false;
        QChar key('\r');
        if (watched == Edit1)
            Edit1KeyPress(key);
        else
            Edit2KeyPress(key);
        return key.isNull();
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_set_buzai::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (parentWidget())
        ui::CenterOnWindow(this, parentWidget()->window());
    // A list that cannot be read is reported and the window opens all the same.
    try {
        if (!dm_.FDConnection1.inTransaction()) {
            dm_.FDConnection1.startTransaction();
            ownsTransaction_ = true;
        }
        FormShow();
    } catch (const db::Error& e) {
        ui::ShowErrorBox(e.text());
    }
}

void TForm_set_buzai::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // The selects and their read transaction on the shared database end with the dialog.
    model1_->close();
    model2_->close();
    if (ownsTransaction_) {
        ownsTransaction_ = false;
        try {
            dm_.FDConnection1.commit();
        } catch (const db::Error&) {
            // Only read in: a lost connection has nothing to keep.
        }
    }
}

void TForm_set_buzai::reject() {
    done(2);
}

void TForm_set_buzai::FormShow() {
    Edit1->setFocus();
    Button1Click();
}

void TForm_set_buzai::Edit1Change() {
    // A closed dialog shows no list; its next showing searches with the texts as they are.
    if (!isVisible())
        return;
    Button1Click();
}

void TForm_set_buzai::Edit1KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        Edit2->setFocus();
    }
}

void TForm_set_buzai::Edit2KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        DBGrid1->setFocus();
    }
}

void TForm_set_buzai::DBGrid1KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        BitBtn1->click();
    }
}

void TForm_set_buzai::DBGrid1DblClick() {
    BitBtn1->click();
}

void TForm_set_buzai::BitBtn1Click() {
    const int row = DBGrid1->currentRow();
    const bool picked = row >= 0 && row < FDQ_1.rowCount();
    PickedCompositeBangou = picked ? FDQ_1.field(row, "BANGOU").asInteger() : 0;
    PickedCompositeBui = picked ? FDQ_1.field(row, "BUI").asInteger() : 0;
    done(1);
}

void TForm_set_buzai::Button1Click() {
    model1_->close();
    model2_->close();
    QStringList lines{"select * from MAS_SIAGE01",
                      "where (NAME_01 is not null or NAME_02 is not null)"};
    QList<std::pair<QString, QString>> patterns;
    if (!Edit1->text().isEmpty() || !Edit2->text().isEmpty()) {
        const data::SharedSearch search(dm_.FDConnection1);
        if (!Edit1->text().isEmpty())
            AddSearchCondition(search, lines, patterns, "A", Edit1->text());
        if (!Edit2->text().isEmpty())
            AddSearchCondition(search, lines, patterns, "B", Edit2->text());
    }
    FDQ_1.setLines(lines);
    for (const auto& [name, pattern] : patterns)
        FDQ_1.bind(name, pattern);
    model1_->open();
    DBGrid1->setCurrentRow(0);
    scheduleFollow();
}

void TForm_set_buzai::scheduleFollow() {
    if (followPending_)
        return;
    followPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            followPending_ = false;
            if (isVisible())
                FollowComposite();
        },
        Qt::QueuedConnection);
}

void TForm_set_buzai::FollowComposite() {
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= FDQ_1.rowCount()) {
        model2_->close();
        return;
    }
    // The rows shown go with the old statement.
    model2_->close();
    // The composite's own order, the order a copy takes.
    FDQ_2.setLines(
        {"select * from MAS_SIAGE02 where BUI=:BUI", "and BANGOU=:BANGOU", "order by CNT"});
    FDQ_2.bind("BUI", FDQ_1.field(row, "BUI").value());
    FDQ_2.bind("BANGOU", FDQ_1.field(row, "BANGOU").value());
    model2_->open();
}
