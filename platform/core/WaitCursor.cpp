/*
 * Each instance pushes one override cursor and its destructor pops one, so nested instances unwind
 * in order.
 */
#include "platform/core/WaitCursor.h"

#include <QApplication>

namespace kestrelon::platform {

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

}  // namespace kestrelon::platform
