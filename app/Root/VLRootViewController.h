#pragma once
// The base of the content screens. For now it holds the hooks the navigation controller reads to
// choose a push and pop animation: transitionType (0 the platform's slide, 1 the zoom, 2 the tablet
// series transition) and whether a pop back to this screen may be driven by an edge pan.

#include "Views/MTLoadingViewController.h"

class VLRootViewController : public MTLoadingViewController {
  public:
    std::string className() const override { return "VLRootViewController"; }

    virtual int transitionType() const { return 0; }
    virtual bool customTransitionIsInteractive() const { return false; }
};
