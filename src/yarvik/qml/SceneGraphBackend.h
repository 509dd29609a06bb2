#pragma once
// Picks Qt Quick's software renderer where OpenGL itself runs on the CPU (Mesa's llvmpipe or
// softpipe: a virtual machine, a remote desktop, a display without a GPU). There every frame of
// the OpenGL renderer redraws the whole window on the CPU, so a blinking cursor or a ticking
// label costs as much as a full repaint; the software renderer redraws only what changed. A
// renderer the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone. Call before the
// first window is made.
void chooseSceneGraphBackend();

// True for the OpenGL renderer names of a rasteriser that runs on the CPU.
bool isSoftwareOpenGLRenderer(const char* rendererName);
