/*
 * Picks Qt Quick's software renderer when OpenGL would itself run on the CPU. It opens a throwaway
 * context on an offscreen surface and judges by the renderer's name, so it needs the GUI
 * application to exist and must run before the first Qt Quick window.
 */
#include "yarvik/qml/SceneGraphBackend.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

bool isSoftwareOpenGLRenderer(const char* rendererName)
{
    // A null name becomes empty and matches nothing; lower-casing lets "LLVMpipe" match too.
    const QByteArray name = QByteArray(rendererName ? rendererName : "").toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer");
}

void chooseSceneGraphBackend()
{
    // A backend chosen through the environment wins, and no context is created.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return;  // no OpenGL at all: Qt finds its own way
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const bool software = isSoftwareOpenGLRenderer(renderer);
    context.doneCurrent();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
