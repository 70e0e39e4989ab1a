/*
 * Looks up the drawer around a controller; a drawer of another type gives null.
 */
#include "ScreenKit/VLContentDrawer.h"

#include "ui/DrawerController.h"

std::shared_ptr<VLContentDrawer> VLContentDrawer::of(ui::ViewController& controller) {
    return std::dynamic_pointer_cast<VLContentDrawer>(ui::DrawerController::drawerOf(controller));
}
