#pragma once
// The landing page: the first content screen of a signed-in user and the Family section's page. It is a
// shelf page made from the same nib, with the fields the router sets; its own sections build on it.
//
//   auto landing = ui::ViewController::create<LandingPageViewController>(
//       std::string(HorizontalScrollingShelvesTableViewController::kNibName));

#include <string>

#include "Sections/Home/HorizontalScrollingShelvesTableViewController.h"

class LandingPageViewController : public HorizontalScrollingShelvesTableViewController {
  public:
    std::string className() const override { return "LandingPageViewController"; }
};
