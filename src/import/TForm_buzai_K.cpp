#include "TForm_buzai_K.h"

#include "data/TDM2.h"
#include "db/Connection.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "platform/InputMethod.h"
#include "ui/ErrorBox.h"
#include "ui/FormScaling.h"
#include "ui/PagedQueryModel.h"
#include "util/Numbers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Rows fetched per page: a screenful several times over, so scrolling rarely waits.
constexpr int kPageRows = 100;
// Members named one by one in the refusal; more are counted.
constexpr int kRefusalLines = 10;

const QVariant kNullInt = db::Statement::nullOf(QMetaType::Int);
const QVariant kNullDouble = db::Statement::nullOf(QMetaType::Double);
const QVariant kNullText = db::Statement::nullOf(QMetaType::QString);

QVariant TextOrNull(const db::Field& field) {
    const QString text = field.asString();
    return text.isEmpty() ? kNullText : QVariant(text);
}

QVariant AmountOrNull(const db::Field& field) {
    const QString text = field.asString();
    return text.isEmpty() ? kNullDouble : QVariant(util::ParseAmount(text));
}

QVariant IntegerOrNull(const db::Field& field) {
    return field.asString().isEmpty() ? kNullInt : QVariant(field.asInteger());
}

void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

const QColor kShaded(0xE0, 0xE0, 0xE0);

} // namespace

TForm_buzai_K::TForm_buzai_K(TDM2& dm, QWidget* parent)
    : QDialog(parent), SwitchToHiragana(platform::SwitchToHiragana), FDQuery1(dm.FDConnection1),
      dm_(dm), check_(dm.FDConnection1) {
    setObjectName(QStringLiteral("TForm_buzai_K"));
    setWindowTitle(QStringLiteral("発注部材"));
    resize(1000, 600);
    buildControls();
}

TForm_buzai_K::~TForm_buzai_K() {
    // The grid and its model are children, destroyed after FDQuery1: part them from it first.
    DBGrid1->setPagedModel(nullptr);
    delete model_;
}

void TForm_buzai_K::buildControls() {
    Label1 = new QLabel(QStringLiteral("科目CD"), this);
    E_KAMOU_CD = new QLineEdit(this);
    E_KAMOU_CD->setReadOnly(true);
    E_KAMOU_CD->setFixedWidth(70);
    E_KAMOKU_NAME = new QLineEdit(this);
    E_KAMOKU_NAME->setReadOnly(true);
    E_KAMOKU_NAME->setFocusPolicy(Qt::NoFocus);
    E_KAMOKU_NAME->setFixedWidth(220);
    SetColor(E_KAMOKU_NAME, QPalette::Base, kShaded);

    Edit8 = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral("＆"), this);
    Edit1 = new QLineEdit(this);
    for (QLineEdit* edit : {Edit8, Edit1}) {
        edit->setFixedWidth(220);
        edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    }
    Label3 = new QLabel(QStringLiteral("名称・摘要の文字列の一部を検索で絞り込みます。"), this);
    SetColor(Label3, QPalette::WindowText, Qt::blue);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
    SpeedButton1 = new QPushButton(QStringLiteral("マスター削除"), this);
    SetColor(SpeedButton1, QPalette::ButtonText, Qt::magenta);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->hide();
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->hide();

    FDQuery1.setFirstPage(kPageRows);
    DBGrid1 = new ui::PagedGrid(this);
    model_ = new ui::PagedQueryModel(FDQuery1.rows(),
                                     {{"NAME01", QStringLiteral("名　称"), 280},
                                      {"NAME02", QStringLiteral("摘　要"), 220},
                                      {"TANI", QStringLiteral("単位"), 60},
                                      {"KIN_01", QStringLiteral("原　価"), 90, true},
                                      {"KIN_02", QStringLiteral("単　価"), 90, true},
                                      {"KIN_06", QStringLiteral("定　価"), 90},
                                      {"KU_KAMOKU", QStringLiteral("科目"), 50},
                                      // A field the select does not give: the column stays empty.
                                      {"KOUSYU", QStringLiteral("工種"), 60}},
                                     this);
    model_->setPageSize(kPageRows);
    for (int shaded : {3, 4, 5})
        model_->setColumnBackground(shaded, kShaded);
    DBGrid1->setPagedModel(model_);

    const QList<std::pair<QObject*, const char*>> names = {{Label1, "Label1"},
                                                           {E_KAMOU_CD, "E_KAMOU_CD"},
                                                           {E_KAMOKU_NAME, "E_KAMOKU_NAME"},
                                                           {Edit8, "Edit8"},
                                                           {Label2, "Label2"},
                                                           {Edit1, "Edit1"},
                                                           {Label3, "Label3"},
                                                           {BitBtn1, "BitBtn1"},
                                                           {BitBtn2, "BitBtn2"},
                                                           {SpeedButton1, "SpeedButton1"},
                                                           {DBGrid1, "DBGrid1"},
                                                           {Button1, "Button1"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(E_KAMOU_CD);
    top->addWidget(E_KAMOKU_NAME);
    top->addStretch(1);
    auto* search = new QHBoxLayout;
    search->addWidget(Edit8);
    search->addWidget(Label2);
    search->addWidget(Edit1);
    search->addSpacing(12);
    search->addWidget(Label3);
    search->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(search);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    setTabOrder(E_KAMOU_CD, Edit8);
    setTabOrder(Edit8, Edit1);
    setTabOrder(Edit1, DBGrid1);
    setTabOrder(DBGrid1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_buzai_K::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm_buzai_K::SpeedButton1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm_buzai_K::Button1Click);
    connect(&FDQuery1, &MemberList::resultReady, this, &TForm_buzai_K::showResult);
    connect(&FDQuery1, &MemberList::grew, model_, &ui::PagedQueryModel::sourceGrew);
    // Reading goes on between events: the error box waits for the event loop.
    connect(
        &FDQuery1, &MemberList::failed, this,
        [](const QString& message) { ui::ShowErrorBox(message); }, Qt::QueuedConnection);
    for (QLineEdit* edit : {E_KAMOKU_NAME, Edit8, Edit1})
        connect(edit, &QLineEdit::textChanged, this, &TForm_buzai_K::E_KAMOKU_NAMEChange);
    DBGrid1->onKeyDown = [this](ui::PagedGrid&, QKeyEvent* event, bool& consumed) {
        DBGrid1KeyDown(event, consumed);
    };
    DBGrid1->onKeyPress = [this](ui::PagedGrid&, QChar& key) { DBGrid1KeyPress(key); };
    DBGrid1->onDblClick = [this](ui::PagedGrid&) { DBGrid1DblClick(); };

    // Key preview: the dialog sees every key before the control that has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TForm_buzai_K::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        FormKeyDown(keyEvent);
        bool consumed = false;
        if (watched == E_KAMOU_CD)
            E_KAMOU_CDKeyDown(keyEvent, consumed);
        if (consumed || !IsEnter(keyEvent))
            return consumed;
        // Enter in the grid reaches DBGrid1KeyPress through the grid itself.
        QChar key('\r');
        if (watched == E_KAMOU_CD)
            E_KAMOU_CDKeyPress(key);
        else if (watched == Edit8)
            Edit8KeyPress(key);
        else if (watched == Edit1)
            Edit1KeyPress(key);
        return key.isNull();
    }
    if (event->type() == QEvent::KeyRelease) {
        FormKeyUp(static_cast<QKeyEvent*>(event));
        return false;
    }
    if (event->type() == QEvent::FocusIn && (watched == Edit8 || watched == Edit1)) {
        if (SwitchToHiragana)
            SwitchToHiragana(static_cast<QWidget*>(watched));
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == E_KAMOU_CD) {
        E_KAMOU_CDDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_buzai_K::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (parentWidget())
        ui::CenterOnWindow(this, parentWidget()->window());
    FormShow();
}

void TForm_buzai_K::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // The members stay: the next opening lists them at once while it reads them afresh.
    model_->close();
    FDQuery1.stopSearch();
    SpeedButton1->hide();
}

void TForm_buzai_K::reject() {
    done(2);
}

void TForm_buzai_K::FormShow() {
    model_->close();
    FDQuery1.refresh();
    Button1Click();
    Edit8->setFocus();
}

void TForm_buzai_K::E_KAMOU_CDDblClick() {
    if (!PickKamoku)
        return;
    const std::optional<KamokuChoice> choice =
        PickKamoku(frameGeometry().topLeft() + QPoint(50, 50));
    // The code first: the change of the name runs the search with it.
    if (choice) {
        E_KAMOU_CD->setText(util::IntToText(choice->code));
        E_KAMOKU_NAME->setText(choice->name);
    } else {
        E_KAMOU_CD->clear();
        E_KAMOKU_NAME->clear();
    }
}

void TForm_buzai_K::E_KAMOU_CDKeyDown(QKeyEvent* event, bool& consumed) {
    if (event->key() == Qt::Key_Delete) {
        consumed = true;
        E_KAMOU_CD->clear();
        E_KAMOKU_NAME->clear();
    }
}

void TForm_buzai_K::E_KAMOU_CDKeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        Edit8->setFocus();
    }
}

void TForm_buzai_K::Edit8KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        Edit1->setFocus();
    }
}

void TForm_buzai_K::Edit1KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        DBGrid1->setFocus();
    }
}

void TForm_buzai_K::E_KAMOKU_NAMEChange() {
    // A closed dialog shows no list; its next showing searches with the texts as they are.
    if (!isVisible())
        return;
    Button1Click();
}

void TForm_buzai_K::DBGrid1KeyPress(QChar& key) {
    if (key == '\r') {
        key = QChar();
        BitBtn1->click();
    }
}

void TForm_buzai_K::DBGrid1KeyDown(QKeyEvent* event, bool& consumed) {
    Q_UNUSED(consumed);
    // The key still moves the grid.
    if (event->key() == Qt::Key_Up && DBGrid1->currentRow() <= 0)
        Edit8->setFocus();
}

void TForm_buzai_K::DBGrid1DblClick() {
    BitBtn1->click();
}

void TForm_buzai_K::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift)
        SpeedButton1->show();
}

void TForm_buzai_K::FormKeyUp(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        SpeedButton1->hide();
}

void TForm_buzai_K::Button1Click() {
    // The list on screen stays until the new search has its first rows.
    FDQuery1.search({util::TextToInt(E_KAMOU_CD->text()), Edit8->text(), Edit1->text()});
}

void TForm_buzai_K::showResult() {
    // The same search over members read afresh: the cursor, the selection and the rows shown
    // stay with the members that are still there.
    const bool reread =
        FDQuery1.isOpen() && FDQuery1.listedCriteria() == FDQuery1.searchedCriteria();
    const MemberRows& rows = FDQuery1.rows();
    const int shown = model_->rowCount();
    const QVariantList current = reread ? rows.values(DBGrid1->currentRow()) : QVariantList();
    QList<QVariantList> selected;
    if (reread)
        for (int row : DBGrid1->selectedRowNumbers())
            selected << rows.values(row);
    model_->open();
    while (model_->rowCount() < shown && model_->canFetchMore({}))
        model_->fetchMore({});
    int cursor = 0;
    QItemSelection selection;
    for (int row = 0; reread && row < model_->rowCount(); ++row) {
        const QVariantList values = rows.values(row);
        if (values == current)
            cursor = row;
        if (selected.contains(values))
            selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    }
    DBGrid1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The cursor only: a row selected with it would join the rows the user Ctrl+clicks.
    DBGrid1->placeCursor(cursor);
}

QList<int> TForm_buzai_K::PickedRows() const {
    const QList<int> selected = DBGrid1->selectedRowNumbers();
    if (selected.size() > 1)
        return selected;
    const int current = DBGrid1->currentRow();
    return current >= 0 && current < FDQuery1.rowCount() ? QList<int>{current} : QList<int>{};
}

QString TForm_buzai_K::TooLongMessage(const QList<int>& rows) const {
    QStringList lines;
    int refused = 0;
    for (int row : rows) {
        const QString name = FDQuery1.field(row, "NAME01").asString();
        const QString remark = FDQuery1.field(row, "NAME02").asString();
        const QString unit = FDQuery1.field(row, "TANI").asString();
        QStringList faults;
        if (name.size() > kNameLimit)
            faults << QStringLiteral("名称 %1文字").arg(name.size());
        if (remark.size() > kNameLimit)
            faults << QStringLiteral("摘要 %1文字").arg(remark.size());
        if (unit.size() > kUnitLimit)
            faults << QStringLiteral("単位「%1」%2文字").arg(unit).arg(unit.size());
        if (faults.isEmpty())
            continue;
        if (++refused <= kRefusalLines)
            lines << QStringLiteral("・%1（%2）")
                         .arg(name.isEmpty() ? remark : name, faults.join(QStringLiteral("、")));
    }
    if (refused == 0)
        return {};
    if (refused > kRefusalLines)
        lines << QStringLiteral("ほか %1件").arg(refused - kRefusalLines);
    return QStringLiteral("次の部材は明細に入りきらないため取り込めません。\n"
                          "名称・摘要は%1文字まで、単位は%2文字までです。\n\n")
               .arg(kNameLimit)
               .arg(kUnitLimit) +
           lines.join('\n');
}

QString TForm_buzai_K::StaleMessage(const QList<int>& rows) {
    QStringList lines;
    int refused = 0;
    for (int row : rows) {
        const members::Standing standing = check_.standing(FDQuery1.rows().values(row));
        if (standing == members::Standing::Current)
            continue;
        if (++refused > kRefusalLines)
            continue;
        const QString name = FDQuery1.field(row, "NAME01").asString();
        lines << QStringLiteral("・%1（%2）")
                     .arg(name.isEmpty() ? FDQuery1.field(row, "NAME02").asString() : name,
                          standing == members::Standing::EndDated
                              ? QStringLiteral("終了日が設定されました")
                              : QStringLiteral("削除されたか、内容が変わりました"));
    }
    if (refused == 0)
        return {};
    if (refused > kRefusalLines)
        lines << QStringLiteral("ほか %1件").arg(refused - kRefusalLines);
    return QStringLiteral("次の部材は、一覧を読み込んだ後にほかの端末で変更されたため、"
                          "取り込めません。\n部材の一覧を読み込み直しています。"
                          "もう一度選んでください。\n\n") +
           lines.join('\n');
}

void TForm_buzai_K::BitBtn1Click() {
    // Keys come faster than searches end: the pick is taken from the list of the texts as they
    // stand, never from one an earlier text left on screen.
    FDQuery1.finishSearch();
    const QList<int> rows = PickedRows();
    // Refused before anything is written: an import never stops half-way over a long text.
    const QString refusal = TooLongMessage(rows);
    if (!refusal.isEmpty()) {
        ui::ShowErrorBox(refusal);
        return;
    }
    const QString stale = StaleMessage(rows);
    if (!stale.isEmpty()) {
        // Read afresh while the user reads the message: the list then shows the master as it is.
        FDQuery1.refresh();
        ui::ShowErrorBox(stale);
        return;
    }
    writePick(rows);
    if (rows.size() > 1)
        DBGrid1->clearSelection();
    done(1);
}

void TForm_buzai_K::writePick(const QList<int>& rows) {
    db::Statement& up = dm_.FDQ_UP;
    // All or nothing: a failing insert leaves the former pick, and the dialog stays open.
    db::Transaction transaction(dm_.FDConnection_L);
    up.close();
    up.clear();
    up.add("delete from BUSAI_SEL");
    up.execute();
    const bool several = rows.size() > 1;
    int cnt = 1;
    for (int row : rows) {
        up.close();
        up.clear();
        up.add("INSERT INTO BUSAI_SEL");
        up.add("(CNT,BL_kubun,BM_kubun,BS_kubun,NAME01,NAME02,NAME03,B_CD,TAN");
        up.add(several ? ",KIN_01,KIN_02,KAMOKU,S_CD,S_NAME)"
                       : ",KIN_01,KIN_02,KAMOKU,S_CD,S_NAME,KETA)");
        up.add("values");
        up.add("(:CNT,:BL_kubun,:BM_kubun,:BS_kubun,:NAME01,:NAME02,:NAME03,:B_CD,:TAN");
        up.add(several ? ",:KIN_01,:KIN_02,:KAMOKU,:S_CD,:S_NAME)"
                       : ",:KIN_01,:KIN_02,:KAMOKU,:S_CD,:S_NAME,:KETA)");
        up.bind("CNT", cnt++);
        up.bind("BL_kubun", FDQuery1.field(row, "BL_KUBUN").asInteger());
        up.bind("BM_kubun", FDQuery1.field(row, "BM_KUBUN").asInteger());
        up.bind("BS_kubun", kNullInt);
        up.bind("NAME01", TextOrNull(FDQuery1.field(row, "NAME01")));
        up.bind("NAME02", TextOrNull(FDQuery1.field(row, "NAME02")));
        up.bind("NAME03", kNullText);
        up.bind("B_CD", kNullText);
        up.bind("TAN", TextOrNull(FDQuery1.field(row, "TANI")));
        up.bind("KIN_01", AmountOrNull(FDQuery1.field(row, "KIN_01")));
        up.bind("KIN_02", AmountOrNull(FDQuery1.field(row, "KIN_02")));
        up.bind("KAMOKU", IntegerOrNull(FDQuery1.field(row, "KU_KAMOKU")));
        up.bind("S_CD", kNullInt);
        up.bind("S_NAME", kNullText);
        if (!several)
            up.bind("KETA", kNullInt);
        up.execute();
    }
    transaction.commit();
}

int TForm_buzai_K::askYesNo(const QString& question) {
    if (!MASSAGE_FORM)
        MASSAGE_FORM = new TMASSAGE_FORM(this);
    QWidget* owner = parentWidget() ? parentWidget()->window() : this;
    return MASSAGE_FORM->Ask(question, owner);
}

void TForm_buzai_K::SpeedButton1Click() {
    SpeedButton1->hide();
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= FDQuery1.rowCount())
        return;
    if (askYesNo(QStringLiteral("指定のマスターを削除しますか？")) != 1)
        return;
    db::Statement& del = dm_.FDQ_KORVANTE;
    del.close();
    del.clear();
    del.add("delete from MAS_BUZAI");
    del.add("where BL_KUBUN=:BL_KUBUN");
    del.bind("BL_KUBUN", FDQuery1.field(row, "BL_KUBUN").asInteger());
    del.add("and BM_KUBUN=:BM_KUBUN");
    del.bind("BM_KUBUN", FDQuery1.field(row, "BM_KUBUN").asInteger());
    const db::Field bs = FDQuery1.field(row, "BS_KUBUN");
    // Without a third class level the member matches whatever level the others have.
    if (!bs.asString().isEmpty()) {
        del.add("and BS_KUBUN=:BS_KUBUN");
        del.bind("BS_KUBUN", bs.asInteger());
    }
    for (const char* column : {"NAME01", "NAME02", "TANI"}) {
        const QString text = FDQuery1.field(row, column).asString();
        if (text.isEmpty()) {
            del.add(QStringLiteral("and %1 is null").arg(column));
        } else {
            del.add(QStringLiteral("and %1=:%1").arg(column));
            del.bind(column, text);
        }
    }
    del.execute();
    // Read afresh, so that the list is the master as it now is.
    FDQuery1.refresh();
    FDQuery1.finishRead();
}
