#include "MemberCheck.h"

#include "MemberStore.h"

namespace members {

MasterCheck::MasterCheck(db::Connection& shared) : select_(shared) {
    select_.add("select min(case when E_DATE04 is null then 0 else 1 end) from MAS_BUZAI");
    for (int field = 0; field < kFieldCount; ++field)
        select_.add(QStringLiteral("%1 %2 is not distinct from :%2")
                        .arg(field == 0 ? "where" : "and", QLatin1String(FieldName(field))));
}

Standing MasterCheck::standing(const QVariantList& values) {
    for (int field = 0; field < kFieldCount; ++field)
        select_.bind(QLatin1String(FieldName(field)), values.value(field));
    select_.open();
    const QVariant found = select_.field(0).value();
    select_.close();
    if (found.isNull())
        return Standing::Gone;
    return found.toInt() == 0 ? Standing::Current : Standing::EndDated;
}

} // namespace members
