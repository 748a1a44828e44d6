#include "core/CheckedConnect.h"

#include "core/AppLogging.h"

#include <QLatin1String>
#include <QObject>

namespace {

// "Class::signature" of one end; the code digit that SIGNAL() and SLOT()
// put first, and the source location of debug builds, are left out.
QString end(const QObject *object, const char *signature)
{
    QString name =
        object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(null)");
    if (!signature)
        return name;
    const char *text = *signature >= '0' && *signature <= '9' ? signature + 1 : signature;
    return name + QLatin1String("::") + QString::fromLatin1(text);
}

} // namespace

bool checkedConnect(const QObject *sender, const char *signal, const QObject *receiver,
                    const char *method, QStringList *failures)
{
    if (QObject::connect(sender, signal, receiver, method))
        return true;
    const QString row = end(sender, signal) + QLatin1String(" -> ") + end(receiver, method);
    qCCritical(lcApp).noquote() << "connection not made:" << row;
    if (failures)
        failures->append(row);
    return false;
}
