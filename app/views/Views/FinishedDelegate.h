#pragma once
// The outcome of a screen shown on top of another: it reports success or cancel with itself, and the
// presenter closes it. The Family PIN screens and the forgot-password form send it.
//
//   class Page : public FinishedDelegate {
//       void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& c) override {
//           c->dismissViewController(true);
//       }
//   };

#include <memory>

namespace ui {
class ViewController;
}

class FinishedDelegate {
  public:
    virtual ~FinishedDelegate() = default;
    virtual void didSucceedWithViewController(const std::shared_ptr<ui::ViewController>& controller) = 0;
    virtual void didCancelWithViewController(const std::shared_ptr<ui::ViewController>& controller) = 0;
};
