#pragma once
// Asked by the owner of a pop-up before a tap on its backdrop closes it: a screen in the middle of a
// request answers NO, so the request's outcome is not lost with it.

class Dismissible {
  public:
    virtual ~Dismissible() = default;
    virtual bool ableToDismiss() const = 0;
};
