#pragma once

class QQuickView;

// Installs the platform facilities into the registry, in their fixed order.
void registerNativeExtensions(QQuickView *view);
