// The company's logo (see GetLogotipoEmpresa in U_Rotinas.h): the one routine
// that needs Qt's image reader, kept apart so that the other routines build
// without Qt (the custody core stands on them).
#include "routines/U_Rotinas.h"

#include "platform/db/dataset.h"

#include <QByteArray>
#include <QImage>

namespace {

const char* const kAlias = "Data_Base";

} // namespace

std::optional<QImage> GetLogotipoEmpresa()
{
    try {
        db::Query q;
        q.databaseName = kAlias;
        q.sql().add("SELECT LOGOTIPO FROM ORBEX_FIS.EMPRESA");
        q.sql().add(" WHERE CODIGO_EMPRESA = ORBEX.PKG_ORBEX.GET_EMPRESA");
        q.open();
        if (q.isEmpty()) return std::nullopt;
        const db::Value logo = q.fieldByName("LOGOTIPO").value();
        if (logo.isNull()) return std::nullopt;
        const std::string bytes = logo.asString();
        QImage image;
        if (!image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "BMP"))
            return std::nullopt;
        return image;
    } catch (...) {
        // A missing or unreadable logo only means a report without one.
        return std::nullopt;
    }
}
