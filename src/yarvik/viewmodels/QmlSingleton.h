#pragma once
// What a view model derives from to be a singleton of the module Yarvik.ViewModels (with QML_ELEMENT
// and QML_SINGLETON in its class): start-up builds the one instance and offers it, and the QML engine
// asks create() for it the first time a view names the type.

#include <QJSEngine>
#include <QPointer>

class QQmlEngine;

template <typename ViewModel>
class QmlSingleton
{
public:
    // The instance the views get; the caller keeps owning it, and it outlives the QML engine.
    static void offerToQml(ViewModel* instance) { s_offered = instance; }

    static ViewModel* create(QQmlEngine*, QJSEngine*)
    {
        ViewModel* instance = s_offered.data();
        if (instance)  // start-up owns it, not the engine's garbage collector
            QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }

private:
    static inline QPointer<ViewModel> s_offered;
};
