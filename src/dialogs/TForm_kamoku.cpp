#include "TForm_kamoku.h"

#include "SharedVariables.h"
#include "data/TDM2.h"
#include "db/Statement.h"
#include "ui/DataGrid.h"

#include <QKeyEvent>

namespace {

// The standard categories written into an empty LOOK_KAMOKU, in this order.
struct StandardCategory {
    const char* code;
    const char16_t* name;
};
constexpr StandardCategory kStandardCategories[] = {
    {"101", u"材料費"}, {"201", u"労務費"},
    {"301", u"外注費"}, {"401", u"経\u3000費"}, // an ideographic blank between the two characters
    {"501", u"その他"},
};

} // namespace

TForm_kamoku::TForm_kamoku(TDM2& dm, QWidget* parent)
    : PickListDialog(dm, parent,
                     {{QStringLiteral("CD"), QString(), 70, true},
                      {QStringLiteral("NAME"), QString(), 160, true}}) {
    setObjectName(QStringLiteral("TForm_kamoku"));
    setWindowTitle(QStringLiteral("科目"));
    DBGrid1->onKeyDown = [this](ui::DataGrid&, QKeyEvent* event, bool& consumed) {
        int key = event->key();
        FormKeyDown(key, event->modifiers());
        consumed = key == 0;
    };
    resize(252, 404);
    move(421, 197);
}

void TForm_kamoku::MoveToTopLeftOf(const QWidget* window, QPoint offset) {
    if (window)
        move(window->frameGeometry().topLeft() + offset);
}

void TForm_kamoku::FormShow() {
    closeGridInputMethod();
    FDQ_1.close();
    FDQ_1.setSql({QStringLiteral("select * from LOOK_KAMOKU order by CD")});
    FDQ_1.open();
    if (FDQ_1.isEmpty()) {
        // Putting an insert into the query closes its list.
        FDQ_1.close();
        db::Statement insert(dm_.FDConnection1);
        for (const StandardCategory& category : kStandardCategories) {
            insert.clear();
            insert.add(QStringLiteral("INSERT INTO LOOK_KAMOKU"));
            insert.add(QStringLiteral("(CD,NAME)"));
            insert.add(QStringLiteral("values"));
            insert.add(QStringLiteral("(:CD,:NAME)"));
            insert.bind(QStringLiteral("CD"), QString::fromLatin1(category.code));
            insert.bind(QStringLiteral("NAME"), QString::fromUtf16(category.name));
            insert.execute();
        }
        FDQ_1.setSql({QStringLiteral("select * from LOOK_KAMOKU")});
        FDQ_1.open();
    }
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm_kamoku::BitBtn1Click() {
    PickedKamokuCode = FDQ_1.field(QStringLiteral("CD")).asInteger();
    PickedKamokuName = FDQ_1.field(QStringLiteral("NAME")).asString();
}

void TForm_kamoku::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Escape)
        return;
    key = 0;
    close();
}

void TForm_kamoku::FormClose() {
    FDQ_1.close();
}
