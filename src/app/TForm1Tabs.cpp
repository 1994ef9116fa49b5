// The working tabs of the main window: their grids and controls, and the loads that run when
// a tab is shown or a navigator moves the level above.
#include "TForm1.h"
#include "data/Loads.h"
#include "data/TDM2.h"
#include "master/MasterCommands.h"
#include "ui/DataControls.h"
#include "ui/DataGrid.h"
#include "ui/RadioGroup.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont GridFont() {
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(15);
    return font;
}

ui::DataGrid* MakeGrid(QWidget* parent, const char* name) {
    auto* grid = new ui::DataGrid(parent);
    grid->setObjectName(name);
    grid->setFont(GridFont());
    return grid;
}

ui::DataEdit* MakeEdit(QWidget* parent, const char* name, int width) {
    auto* edit = new ui::DataEdit(parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

// Enter moves the focus to the other entry field instead of typing a line break.
class EnterMovesFocus : public QObject {
public:
    EnterMovesFocus(QLineEdit* from, QLineEdit* to) : QObject(from), to_(to) {
        from->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        to_->setFocus();
        return true;
    }

private:
    QLineEdit* to_;
};

} // namespace

void TForm1::buildCategoryTab() {
    QWidget* tab = TabSheets[0];
    auto* layout = new QVBoxLayout(tab);
    auto* entryRow = new QHBoxLayout;
    E_CNT1 = new QLineEdit(tab);
    E_CNT1->setObjectName("E_CNT1");
    E_CNT1->setFixedWidth(80);
    E_DAI_NAME = new QLineEdit(tab);
    E_DAI_NAME->setObjectName("E_DAI_NAME");
    E_DAI_NAME->setMaxLength(40);
    entryRow->addWidget(new QLabel(QStringLiteral("挿入位置"), tab));
    entryRow->addWidget(E_CNT1);
    entryRow->addWidget(new QLabel(QStringLiteral("区分名"), tab));
    entryRow->addWidget(E_DAI_NAME, 1);
    layout->addLayout(entryRow);
    new EnterMovesFocus(E_CNT1, E_DAI_NAME);
    new EnterMovesFocus(E_DAI_NAME, E_CNT1);

    DBGrid1 = MakeGrid(tab, "DBGrid1");
    DBGrid1->setReadOnlyGrid(true);
    DBGrid1->setWholeRowSelection(true, false);
    DBGrid1->setDataset(dm_.FDQ_1, {{QStringLiteral("№"), QStringLiteral("№"), 53, true},
                                    {"NAME_01", QStringLiteral("名称"), 281, true},
                                    {"BUI", QStringLiteral("番号"), 60, true, true}});
    layout->addWidget(DBGrid1, 1);
}

void TForm1::buildSummaryTab() {
    QWidget* tab = TabSheets[1];
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    DBEdit1 = MakeEdit(tab, "DBEdit1", 60);
    DBEdit1->setField(dm_.FDQ_1, QStringLiteral("№"));
    DBEdit2 = MakeEdit(tab, "DBEdit2", 320);
    DBEdit2->setField(dm_.FDQ_1, "NAME_01");
    DBNavigator1 = new ui::DataNavigator(tab);
    DBNavigator1->setObjectName("DBNavigator1");
    DBNavigator1->setDataset(dm_.FDQ_1);
    connect(DBNavigator1, &ui::DataNavigator::clicked, this, &TForm1::DBNavigator1Click);
    top->addWidget(DBEdit1);
    top->addWidget(DBEdit2);
    top->addWidget(DBNavigator1);
    top->addStretch(1);
    layout->addLayout(top);

    DBGrid8 = MakeGrid(tab, "DBGrid8");
    DBGrid8->setDataset(dm_.FDQ_2, {{QStringLiteral("№"), QStringLiteral("№"), 50, true},
                                    {"NAME_01", QStringLiteral("名称"), 300},
                                    {"NAME_02", QStringLiteral("摘要"), 300},
                                    {"TAN", QStringLiteral("単位"), 60},
                                    {"KIN_01", QStringLiteral("原価"), 110, true},
                                    {"KIN_02", QStringLiteral("単価"), 110, true},
                                    {"BANGOU", QStringLiteral("番号"), 60}});
    layout->addWidget(DBGrid8, 1);
}

void TForm1::buildDetailTab() {
    QWidget* tab = TabSheets[2];
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    DBEdit5 = MakeEdit(tab, "DBEdit5", 60);
    DBEdit5->setField(dm_.FDQ_2, QStringLiteral("№"));
    DBEdit6 = MakeEdit(tab, "DBEdit6", 300);
    DBEdit6->setField(dm_.FDQ_2, "NAME_01");
    DBEdit7 = MakeEdit(tab, "DBEdit7", 300);
    DBEdit7->setField(dm_.FDQ_2, "NAME_02");
    DBNavigator2 = new ui::DataNavigator(tab);
    DBNavigator2->setObjectName("DBNavigator2");
    DBNavigator2->setDataset(dm_.FDQ_2);
    connect(DBNavigator2, &ui::DataNavigator::clicked, this, &TForm1::DBNavigator2Click);
    for (QWidget* w : {static_cast<QWidget*>(DBEdit5), static_cast<QWidget*>(DBEdit6),
                       static_cast<QWidget*>(DBEdit7), static_cast<QWidget*>(DBNavigator2)})
        top->addWidget(w);
    top->addStretch(1);
    layout->addLayout(top);

    DBGrid9 = MakeGrid(tab, "DBGrid9");
    DBGrid9->setDataset(dm_.FDQ_3,
                        {{QStringLiteral("№"), QStringLiteral("№"), 50, true},
                         {"KAMOKU", QStringLiteral("科目"), 60},
                         {"NAME_01", QStringLiteral("名称"), 260},
                         {"NAME_02", QStringLiteral("摘要"), 220},
                         {"TAN_SUU", QStringLiteral("数量"), 100},
                         {"TAN", QStringLiteral("単位"), 60},
                         {"KIN_01", QStringLiteral("原価"), 100},
                         {"KIN_02", QStringLiteral("単価"), 100},
                         // Computed, so never typed into, but Enter steps onto them in turn.
                         {QStringLiteral("原価"), QStringLiteral("原価金額"), 110},
                         {QStringLiteral("単価"), QStringLiteral("売上金額"), 110}});
    layout->addWidget(DBGrid9, 1);
}

void TForm1::buildRevisionTab() {
    QWidget* tab = TabSheets[3];
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("読込"), tab);
    SpeedButton1->setObjectName("SpeedButton1");
    // A speed button: clicking it loads without taking the focus from the search texts.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    Label1 = new QLabel(QStringLiteral("名称適用を部分一致で検索できます。"), tab);
    Label1->setObjectName("Label1");
    Edit5 = new QLineEdit(tab);
    Edit5->setObjectName("Edit5");
    Edit6 = new QLineEdit(tab);
    Edit6->setObjectName("Edit6");
    for (QLineEdit* edit : {Edit5, Edit6}) {
        edit->setMaxLength(40);
        edit->setFixedWidth(220);
    }
    RadioGroup1 =
        new ui::RadioGroup(QStringLiteral("科目"),
                           {QStringLiteral("全て"), QStringLiteral("材料"), QStringLiteral("労務"),
                            QStringLiteral("外注"), QStringLiteral("経費")},
                           tab);
    RadioGroup1->setObjectName("RadioGroup1");
    for (QWidget* w :
         std::initializer_list<QWidget*>{SpeedButton1, Label1, Edit5, Edit6, RadioGroup1})
        top->addWidget(w);
    top->addStretch(1);
    layout->addLayout(top);
    DBGrid17 = MakeGrid(nullptr, "DBGrid17");
    DBGrid17->setDataset(dm_.FDQ_0, {{QStringLiteral("№"), QStringLiteral("№"), 50, true},
                                     {"KAMOKU", QStringLiteral("科目"), 60},
                                     {"NAME_01", QStringLiteral("名称"), 260},
                                     {"NAME_02", QStringLiteral("摘要"), 220},
                                     {"TAN", QStringLiteral("単位"), 60},
                                     {"KIN_01", QStringLiteral("原価"), 100},
                                     {"KIN_02", QStringLiteral("単価"), 100}});
    layout->addWidget(buildRevisionLists(tab), 1);
}

void TForm1::onPageChanged(int index) {
    const int previous = shownPage_;
    shownPage_ = index;
    if (previous == 2)
        TabSheet3Hide();
    // F9 reads a price list on the revision tab only.
    SB[8]->setText(index == 3 ? QStringLiteral("単価取込") : QString());
    switch (index) {
    case 0:
        TabSheet1Show();
        break;
    case 1:
        TabSheet2Show();
        break;
    case 2:
        TabSheet3Show();
        break;
    default:
        break;
    }
}

void TForm1::TabSheet1Show() {
    Button2->click();
    E_CNT1->setFocus();
}

void TForm1::TabSheet2Show() {
    Button4->click();
}

void TForm1::TabSheet3Show() {
    SB[7]->setText(QStringLiteral("歩掛取込"));
    Button5->click();
}

void TForm1::TabSheet3Hide() {
    SB[7]->setText(QString());
}

void TForm1::DBNavigator1Click() {
    Button4->click();
}

void TForm1::DBNavigator2Click() {
    Button5->click();
}

void TForm1::SpeedButton1Click() {
    master::LoadRevisionList(dm_, Edit5->text(), Edit6->text(), RadioGroup1->itemIndex());
    revisionListRenewed();
}

void TForm1::Button4Click() {
    dm_.FDConnection1.close();
    if (LoadsBlocked == 1)
        return;
    data::LoadSummaries(dm_);
}

void TForm1::Button5Click() {
    dm_.FDConnection1.close();
    if (LoadsBlocked == 1)
        return;
    data::LoadDetails(dm_);
}
