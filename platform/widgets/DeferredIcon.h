// Icons made when they are first drawn or measured: screens ask for many icons (colour swatches, a style's
// standard icons) of which few ever show, and making one reads image files or draws a pixmap.
#pragma once

#include <QIcon>
#include <functional>

namespace kestrelon::platform {

// An icon that calls make once, the first time it is drawn, measured or tested for null, and is that icon from
// then on (copies share the made icon).
QIcon DeferredIcon(std::function<QIcon()> make);

}  // namespace kestrelon::platform
