#pragma once
// Layers: the drawn side of a view (border, corner radius, shadow, mask, rasterization) and
// standalone layers such as gradients and custom-drawn overlays. Every view owns one layer whose
// geometry mirrors the view's; standalone layers keep their own bounds, position and anchor point.
//
//   auto mask = ui::GradientLayer::create();
//   mask->setColors({gfx::Color::fromWhite(0, 0), gfx::Color::fromWhite(0, 0.5)});
//   view->layer()->setMask(mask);
//
// Layer animations run on the run loop's clock. The model value changes only when set; the
// presentation value follows the animation while it runs and, with a forwards fill mode and
// removedOnCompletion false, holds the end value afterwards:
//
//   ui::BasicAnimation shrink;
//   shrink.keyPath = "radius";
//   shrink.fromValue = 500.0;
//   shrink.toValue = 28.0;
//   shrink.duration = 0.5;
//   shrink.timingFunction = ui::MediaTimingFunction::easeInEaseOut();
//   shrink.fillMode = ui::FillMode::Forwards;
//   shrink.removedOnCompletion = false;
//   layer->addAnimation(shrink, "radius");
//   double drawn = ui::doubleValue(layer->presentationValue("radius"));
//
// Custom animatable properties are kept by key (setValue / valueForKey); a subclass answers
// needsDisplayForKey true for the keys whose changes must redraw it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Path.h"
#include "ui/AnimatableValue.h"
#include "ui/ScreenUpdates.h"

namespace gfx {
class DrawingContext;
class Image;
}  // namespace gfx

namespace ui {

class View;
namespace detail {
struct RenderAccess;
}

// A cubic Bézier timing curve from (0, 0) to (1, 1).
struct MediaTimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

    static MediaTimingFunction linear() { return {0, 0, 1, 1}; }
    static MediaTimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static MediaTimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static MediaTimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static MediaTimingFunction defaultFunction() { return {0.25, 0.1, 0.25, 1}; }

    // The eased progress for time fraction t in [0, 1].
    double evaluate(double t) const;
    bool operator==(const MediaTimingFunction&) const = default;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// A basic animation of one key path from a value to a value.
struct BasicAnimation {
    std::string keyPath;
    std::optional<AnimatableValue> fromValue;  // the presentation value at start when absent
    std::optional<AnimatableValue> toValue;    // the model value when absent
    double duration = 0.25;                    // 0 means 0.25, as the platform does
    double beginTime = 0;                      // clock time; 0 means when added
    MediaTimingFunction timingFunction = MediaTimingFunction::linear();
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    double repeatCount = 0;
    bool autoreverses = false;
    // Called once when the animation stops: finished true at its end, false when removed before.
    std::function<void(bool finished)> didStop;
};

class Layer : public fnd::Object, public std::enable_shared_from_this<Layer> {
  public:
    Layer();
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> create();
    std::string className() const override { return "Layer"; }

    // The view that owns this layer, when it is a view's layer.
    View* owningView() const { return view_; }

    // ---- Geometry ----
    gfx::Rect bounds() const;
    void setBounds(const gfx::Rect& bounds);
    gfx::Point position() const;
    void setPosition(gfx::Point position);
    gfx::Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(gfx::Point anchor);
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& frame);
    gfx::AffineTransform affineTransform() const;
    void setAffineTransform(const gfx::AffineTransform& transform);
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) {
        zPosition_ = z;
        setScreenNeedsUpdate();
    }

    // ---- Appearance ----
    double opacity() const;
    void setOpacity(double opacity);
    bool isHidden() const;
    void setHidden(bool hidden);
    std::optional<gfx::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<gfx::Color> color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    gfx::Color borderColor() const { return borderColor_; }
    void setBorderColor(const gfx::Color& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool masksToBounds() const;
    void setMasksToBounds(bool masks);

    gfx::Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const gfx::Color& color) {
        shadowColor_ = color;
        setScreenNeedsUpdate();
    }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) {
        shadowOpacity_ = opacity;
        setScreenNeedsUpdate();
    }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) {
        shadowRadius_ = radius;
        setScreenNeedsUpdate();
    }
    gfx::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size offset) {
        shadowOffset_ = offset;
        setScreenNeedsUpdate();
    }
    // The shadow's outline (none: the layer's own shape).
    const std::optional<gfx::Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<gfx::Path> path) {
        shadowPath_ = std::move(path);
        setScreenNeedsUpdate();
    }

    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool rasterize) { shouldRasterize_ = rasterize; }
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double scale) { rasterizationScale_ = scale; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }
    std::shared_ptr<gfx::Image> contents() const { return contents_; }
    void setContents(std::shared_ptr<gfx::Image> image);

    // The mask's alpha masks this layer's content; a mask has no superlayer.
    std::shared_ptr<Layer> mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- Tree ----
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
    void removeFromSuperlayer();

    // ---- Custom keys ----
    // Stores a value under a key that is not one of the layer's own properties; marks the layer for
    // display when needsDisplayForKey says so.
    void setValue(const std::string& key, AnimatableValue value);
    // The model value of a key: own properties ("opacity", "position", "bounds", "cornerRadius",
    // "borderWidth", "shadowOpacity", "shadowRadius", "backgroundColor", "transform") and custom keys.
    virtual std::optional<AnimatableValue> valueForKey(std::string_view key) const;
    virtual bool needsDisplayForKey(std::string_view key) const;

    // ---- Display ----
    void setNeedsDisplay() {
        needsDisplay_ = true;
        setScreenNeedsUpdate();
    }
    bool needsDisplay() const { return needsDisplay_; }
    // Draws the layer's own content in its bounds coordinates. The base draws nothing; a view's layer
    // asks its view (drawRect).
    virtual void drawInContext(gfx::DrawingContext& context);
    // Whether drawInContext, run now, paints every pixel inside its bounds opaque, whatever lies
    // beneath: what is drawn before it there is then not drawn at all. No by default.
    virtual bool drawsOpaqueOverBounds() const { return false; }
    // Runs drawInContext into `context` when the layer needs display and clears the mark.
    void displayIfNeeded(gfx::DrawingContext& context);
    // Renders this layer and its sublayers into `context`, which is in the superlayer's coordinates:
    // shadow, background, contents, drawInContext, sublayers (by zPosition), border, clipped by
    // masksToBounds (with the corner radius) and by the mask's alpha (see ui/Render.h).
    void renderInContext(gfx::DrawingContext& context);
    // The layer's content (bounds, without its position or transform) as an image; nothing for empty
    // bounds. Scale 0 means the default display scale.
    std::shared_ptr<gfx::Image> renderToImage(double scale = 0);

    // ---- Layout ----
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Standalone layer trees: runs layoutSublayers for each layer that needs it, top-down.
    void layoutIfNeeded();
    virtual void layoutSublayers() {}

    // ---- Animations ----
    // Adds a copy of the animation under `key`, replacing (stopping, not finished) one with that key.
    void addAnimation(BasicAnimation animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::optional<BasicAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // The value drawn now for a key path: the newest animation of that key path while it runs or
    // fills, else the model value.
    AnimatableValue presentationValue(std::string_view keyPath) const;
    // True while an animation of the key path is running (not just holding its end value).
    bool isAnimating(std::string_view keyPath) const;

    // "<Layer frame={{0, 0}, {10, 10}} cornerRadius=3 borderWidth=1 ...>", for descriptions.
    virtual std::string description() const;

  protected:
    // The default value of a custom key not set yet (nothing).
    virtual std::optional<AnimatableValue> defaultValueForKey(std::string_view key) const;

  private:
    friend class View;
    friend struct detail::RenderAccess;
    struct Running;
    void finishAnimation(std::uint64_t serial);

    View* view_ = nullptr;  // set while a view owns this layer
    gfx::Rect bounds_;
    gfx::Point position_;
    gfx::Point anchorPoint_{0.5, 0.5};
    gfx::AffineTransform transform_;
    double zPosition_ = 0;
    double opacity_ = 1;
    bool hidden_ = false;
    std::optional<gfx::Color> backgroundColor_;
    double borderWidth_ = 0;
    gfx::Color borderColor_ = gfx::Color::black();
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    gfx::Color shadowColor_ = gfx::Color::black();
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    gfx::Size shadowOffset_{0, -3};
    std::optional<gfx::Path> shadowPath_;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
    double contentsScale_ = 1;
    std::shared_ptr<gfx::Image> contents_;
    std::shared_ptr<Layer> mask_;
    std::string name_;
    std::weak_ptr<Layer> superlayer_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::map<std::string, AnimatableValue, std::less<>> values_;
    bool needsDisplay_ = false;
    bool needsLayout_ = false;
    std::vector<std::unique_ptr<Running>> running_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace ui
