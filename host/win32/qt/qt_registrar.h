#pragma once
#include "embedding.h"

class QQuickView;

namespace host {

// What the Qt engine hands to the registration entries: the view the extensions act on.
class QtRegistrar : public Registrar {
public:
    explicit QtRegistrar(QQuickView *view) : view(view) {}
    QQuickView *const view;
};

}  // namespace host
