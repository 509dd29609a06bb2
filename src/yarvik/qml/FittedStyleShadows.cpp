#include "yarvik/qml/FittedStyleShadows.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QUrl>

namespace
{
class ElevationEffectInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        // The style's module is compiled into its plugin and preferred from its resources; its
        // file on disk (an import path of its own) is the same file.
        static const QString styleFile = QStringLiteral("/QtQuick/Controls/Material/impl/ElevationEffect.qml");
        if (type == QmlFile && url.path().endsWith(styleFile))
            return QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/style/FittedElevationEffect.qml"));
        return url;
    }
};
}  // namespace

void installFittedStyleShadows(QQmlEngine& engine)
{
    static ElevationEffectInterceptor interceptor;
    engine.addUrlInterceptor(&interceptor);
}
