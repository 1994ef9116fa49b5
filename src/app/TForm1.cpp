#include "TForm1.h"

#include "Startup.h"
#include "TabKeys.h"
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TForm_kamoku.h"
#include "dialogs/TForm_tani_sel.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "import/MemberImport.h"
#include "import/TForm_buzai_K.h"
#include "import/TForm_set_buzai.h"
#include "platform/Screen.h"
#include "ui/CommandWait.h"
#include "ui/FormScaling.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kButtonHeight = 36;

const std::array<const char*, 12> kFirstRowCaptions = {
    "Ｈｅｌｐ", "", "登録", "", "", "", "単価計算", "", "", "ファイル", "元に戻す", "終　了"};
const std::array<const char*, 12> kSecondRowCaptions = {"", "", "", "削　除", "", "",
                                                        "", "", "", "",       "", ""};

QFont ButtonFont(bool bold) {
    QFont font(QStringLiteral("ＭＳ Ｐ明朝"));
    font.setPixelSize(15);
    font.setBold(bold);
    return font;
}

QToolButton* MakeToolButton(QWidget* parent, const QString& name, const QString& caption,
                            const QColor& color, bool bold) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setFont(ButtonFont(bold));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    button->setFixedHeight(kButtonHeight);
    return button;
}

} // namespace

TForm1::TForm1(TDM2& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
    setObjectName("TForm1");
    setWindowTitle(QStringLiteral("歩掛マスター"));
    resize(1220, 760);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbars();
    layout->addWidget(Panel6);
    layout->addWidget(ToolBar2);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(8);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // The progress bar, and beside it what stops a command whose statement is still running.
    auto* progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(ProgressBar1, 1);
    StopPanel = new QWidget(this);
    StopPanel->setObjectName("StopPanel");
    auto* stopLayout = new QHBoxLayout(StopPanel);
    stopLayout->setContentsMargins(4, 0, 4, 0);
    auto* stopLabel = new QLabel(StopPanel);
    StopButton = new QPushButton(QStringLiteral("中止"), StopPanel);
    StopButton->setObjectName("StopButton");
    StopButton->setFocusPolicy(Qt::NoFocus);
    stopLayout->addWidget(stopLabel);
    stopLayout->addWidget(StopButton);
    progressRow->addWidget(StopPanel);
    layout->addLayout(progressRow);
    new ui::CommandWait(StopPanel, stopLabel, StopButton);

    buildTabs();
    layout->addWidget(PageControl1, 1);
    buildCommandButtons();

    MASSAGE_FORM = new TMASSAGE_FORM(this);
    Form_tani_sel = new TForm_tani_sel(dm_, this);
    Form_kamoku = new TForm_kamoku(dm_, this);
    Form_buzai_K = new TForm_buzai_K(dm_, this);
    Form_buzai_K->MASSAGE_FORM = MASSAGE_FORM;
    Form_set_buzai = new TForm_set_buzai(dm_, this);
    connect(SB[7], &QToolButton::clicked, this, &TForm1::SB08Click);
    Form_buzai_K->PickKamoku =
        [this](const QPoint& at) -> std::optional<TForm_buzai_K::KamokuChoice> {
        Form_kamoku->move(at);
        if (Form_kamoku->exec() != 1)
            return std::nullopt;
        return TForm_buzai_K::KamokuChoice{PickedKamokuCode, PickedKamokuName};
    };
    connectGridHandlers();

    FormCreate();
    qApp->installEventFilter(this);
    new app::TabKeys(this, PageControl1);
}

void TForm1::buildToolbars() {
    Panel6 = new QWidget(this);
    Panel6->setObjectName("Panel6");
    ToolBar3 = new QWidget(Panel6);
    ToolBar3->setObjectName("ToolBar3");
    ToolBar1 = new QWidget(Panel6);
    ToolBar1->setObjectName("ToolBar1");
    for (int i = 0; i < 12; ++i) {
        const QString number = QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0'));
        SB[i] = MakeToolButton(ToolBar3, "SB" + number, QString::fromUtf8(kFirstRowCaptions[i]),
                               QColor(0, 0, 128), true);
        SBS[i] = MakeToolButton(ToolBar1, "SBS_" + number, QString::fromUtf8(kSecondRowCaptions[i]),
                                QColor(0, 0, 255), false);
    }
    // The delete button stands out in rose red.
    QPalette palette = SBS[3]->palette();
    palette.setColor(QPalette::ButtonText, QColor(255, 0, 128));
    SBS[3]->setPalette(palette);
    SBS[3]->setFont(ButtonFont(true));
    ToolBar1->hide();
    Panel6->setFixedHeight(static_cast<int>(kButtonHeight * 1.1));

    ToolBar2 = new QWidget(this);
    ToolBar2->setObjectName("ToolBar2");
    auto* labels = new QHBoxLayout(ToolBar2);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(0);
    QFont labelFont(QStringLiteral("ＭＳ 明朝"));
    labelFont.setPixelSize(16);
    for (int i = 0; i < 12; ++i) {
        Labels[i] = new QLabel(QStringLiteral("F%1").arg(i + 1), ToolBar2);
        Labels[i]->setObjectName(QStringLiteral("label%1").arg(i + 1, 2, 10, QChar('0')));
        Labels[i]->setAlignment(Qt::AlignCenter);
        Labels[i]->setFont(labelFont);
        QPalette lp = Labels[i]->palette();
        lp.setColor(QPalette::WindowText, QColor(128, 0, 0));
        Labels[i]->setPalette(lp);
        labels->addWidget(Labels[i]);
    }
    labels->addStretch(1);
}

void TForm1::buildTabs() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    const std::array<QString, 10> captions = {QStringLiteral("　区分名　"),
                                              QStringLiteral("歩掛集計"),
                                              QStringLiteral("歩掛明細"),
                                              QStringLiteral("部材単価修正"),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString()};
    for (int i = 0; i < 10; ++i) {
        TabSheets[i] = new QWidget(PageControl1);
        TabSheets[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        PageControl1->addTab(TabSheets[i], captions[i]);
    }

    buildCategoryTab();
    buildSummaryTab();
    buildDetailTab();
    buildRevisionTab();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::onPageChanged);
}

void TForm1::buildCommandButtons() {
    auto make = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->hide();
        return button;
    };
    Button1 = make("Button1", QStringLiteral("部材取込"));
    Button2 = make("Button2", QStringLiteral("区分名"));
    Button3 = make("Button3", QStringLiteral("DFM"));
    Button4 = make("Button4", QStringLiteral("集計"));
    Button5 = make("Button5", QStringLiteral("明細"));
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(SB[0], &QToolButton::clicked, this, &TForm1::SB01Click);
    connect(SB[2], &QToolButton::clicked, this, &TForm1::SB03Click);
    connect(SB[6], &QToolButton::clicked, this, &TForm1::SB07Click);
    connect(SB[8], &QToolButton::clicked, this, &TForm1::SB09Click);
    connect(SB[9], &QToolButton::clicked, this, &TForm1::SB10Click);
    connect(SB[10], &QToolButton::clicked, this, &TForm1::SB11Click);
    connect(SBS[3], &QToolButton::clicked, this, &TForm1::SBS_04Click);
    connect(SB[11], &QToolButton::clicked, this, &TForm1::SB12Click);
    connect(SBS[5], &QToolButton::clicked, this, &TForm1::SBS_06Click);
    connect(SBS[8], &QToolButton::clicked, this, &TForm1::SBS_09Click);
    connect(SBS[11], &QToolButton::clicked, this, &TForm1::SBS_12Click);
}

void TForm1::FormCreate() {
    for (int i = 4; i < 10; ++i)
        PageControl1->setTabVisible(i, false);
    ForceFolder(QDir::toNativeSeparators("../LOCAL"));
    WorkDir = QDir::currentPath();
    ParentFolder = QFileInfo(WorkDir).path();
    PageControl1->setCurrentIndex(0);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The start-up runs once the window is on screen, from the event loop, so that an error
    // box it raises has a window to stand over.
    if (StartupDone == 0)
        QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
}

void TForm1::FormShow() {
    if (StartupDone == 1)
        return;
    StartupDone = 1;

    try {
        const int percent = StartupScalePercent(platform::PrimaryWorkArea());
        if (percent > 100)
            scaleAllWindows(percent);
    } catch (...) {
        // Scaling never stops the start-up.
    }
    setWindowTitle(ApplicationTitle());
    layoutToolbarButtons();
    LoadsBlocked = 0;
    dm_.OpenDatabases(ParentFolder);
    Button3->click();
    Button2->click();
    Form_tani_sel->PlaceCenteredOn(this);
    E_CNT1->setFocus();
    emit startupCompleted();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize() {
    const int w = static_cast<int>(frameGeometry().width() / 12.2);
    for (int i = 0; i < 12; ++i) {
        SB[i]->setFixedWidth(w);
        SBS[i]->setFixedWidth(w);
        Labels[i]->setFixedWidth(w);
    }
    layoutToolbarButtons();
}

void TForm1::layoutToolbarButtons() {
    const int toolbarWidth = width();
    const int height = SB[0]->height();
    Panel6->setFixedHeight(static_cast<int>(height * 1.1));
    for (QWidget* toolbar : {ToolBar3, ToolBar1})
        toolbar->setGeometry(0, Panel6->height() - height, toolbarWidth, height);

    int used = 0;
    for (int i = 0; i < 11; ++i)
        used += SB[i]->width();
    // The last button fills what is left of the row.
    SB[11]->setFixedWidth(qMax(0, toolbarWidth - used));
    SBS[11]->setFixedWidth(SB[11]->width());
    for (auto* row : {&SB, &SBS}) {
        int x = 0;
        for (QToolButton* button : *row) {
            button->move(x, 0);
            x += button->width();
        }
    }
}

void TForm1::Button3Click() {
    if (LoadsBlocked == 1)
        return;
    data::RebuildWorkTables(dm_.FDQ_UP);
}

void TForm1::Button1Click() {
    ImportMembers(dm_, *Form_buzai_K);
}

void TForm1::Button2Click() {
    if (LoadsBlocked == 1)
        return;
    data::LoadCategories(dm_);
}

void TForm1::scaleAllWindows(int percent) {
    ui::ScaleForm(this, percent);
    ui::CenterOnScreen(this);
    for (QWidget* form : QApplication::topLevelWidgets()) {
        if (form == this || !form->inherits("QDialog"))
            continue;
        ui::ScaleForm(form, percent);
        ui::CenterOnScreen(form);
    }
    // The pickers place themselves at their next opening.
    Form_kamoku->PlaceCenteredOn(nullptr);
    Form_tani_sel->PlaceCenteredOn(nullptr);
}
