#include "ui/Render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "graphics/DrawingContext.h"
#include "graphics/PixelOps.h"
#include "ui/Application.h"
#include "ui/Layer.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"
#include "ui/View.h"
#include "ui/VisualEffectView.h"
#include "ui/Window.h"

namespace ui {

namespace detail {
// What drawing changes on a layer: drawn now, it no longer needs display.
struct RenderAccess {
    static void drew(const Layer& layer) { const_cast<Layer&>(layer).needsDisplay_ = false; }
};
}  // namespace detail

namespace {

constexpr const char* kRenderErrorDomain = "ViewRendering";
constexpr int kNoKeyWindowError = 1;
constexpr int kNothingDrawnError = 2;
constexpr int kEncodingError = 3;
constexpr int kNoWindowError = 4;

// Below this a layer is not seen (a quarter of the smallest step of an 8-bit channel).
constexpr double kInvisibleAlpha = 1.0 / 1024;
// How far a view that blurs what lies under it blurs, in points, and how finely it is made.
constexpr double kBackdropBlurRadius = 10;
constexpr double kBackdropPixelsPerPoint = 0.5;

// Visual-effect views and translucent toolbars (the blurred panels' backing) show what lies under
// them blurred; their own drawing lays the tint over it.
bool blursWhatLiesBeneath(const View* view) {
    if (auto* effectView = dynamic_cast<const VisualEffectView*>(view))
        return effectView->effect() != nullptr;
    if (auto* toolbar = dynamic_cast<const Toolbar*>(view))
        return toolbar->isTranslucent() && !(toolbar->barTintColor() && toolbar->barTintColor()->a >= 1);
    return false;
}

// A layer as it looks now: its model values, replaced by the values of running animations.
struct Look {
    bool hidden = false;
    double opacity = 1;
    gfx::Rect bounds;
    gfx::Point position;
    gfx::Point anchor;
    gfx::AffineTransform transform;
    std::optional<gfx::Color> background;
    double cornerRadius = 0;
    double borderWidth = 0;
    gfx::Color borderColor;
    bool masksToBounds = false;
    gfx::Color shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    gfx::Size shadowOffset;
};

void applyLayerValue(Look& look, std::string_view keyPath, const AnimatableValue& value) {
    if (keyPath == "opacity") {
        look.opacity = doubleValue(value, look.opacity);
    } else if (keyPath == "position") {
        if (auto* p = std::get_if<gfx::Point>(&value)) look.position = *p;
    } else if (keyPath == "bounds") {
        if (auto* r = std::get_if<gfx::Rect>(&value)) look.bounds = *r;
    } else if (keyPath == "bounds.size") {
        if (auto* s = std::get_if<gfx::Size>(&value)) look.bounds.size = *s;
    } else if (keyPath == "anchorPoint") {
        if (auto* p = std::get_if<gfx::Point>(&value)) look.anchor = *p;
    } else if (keyPath == "transform") {
        if (auto* t = std::get_if<gfx::AffineTransform>(&value)) look.transform = *t;
    } else if (keyPath == "cornerRadius") {
        look.cornerRadius = doubleValue(value, look.cornerRadius);
    } else if (keyPath == "borderWidth") {
        look.borderWidth = doubleValue(value, look.borderWidth);
    } else if (keyPath == "borderColor") {
        if (auto c = colorValue(value)) look.borderColor = *c;
    } else if (keyPath == "backgroundColor") {
        look.background = colorValue(value);
    } else if (keyPath == "shadowColor") {
        if (auto c = colorValue(value)) look.shadowColor = *c;
    } else if (keyPath == "shadowOpacity") {
        look.shadowOpacity = doubleValue(value, look.shadowOpacity);
    } else if (keyPath == "shadowRadius") {
        look.shadowRadius = doubleValue(value, look.shadowRadius);
    } else if (keyPath == "shadowOffset") {
        if (auto* s = std::get_if<gfx::Size>(&value)) look.shadowOffset = *s;
    }
}

Look lookOf(const Layer& layer) {
    Look look;
    look.hidden = layer.isHidden();
    look.opacity = layer.opacity();
    look.bounds = layer.bounds();
    look.position = layer.position();
    look.anchor = layer.anchorPoint();
    look.transform = layer.affineTransform();
    look.background = layer.backgroundColor();
    look.cornerRadius = layer.cornerRadius();
    look.borderWidth = layer.borderWidth();
    look.borderColor = layer.borderColor();
    look.masksToBounds = layer.masksToBounds();
    look.shadowColor = layer.shadowColor();
    look.shadowOpacity = layer.shadowOpacity();
    look.shadowRadius = layer.shadowRadius();
    look.shadowOffset = layer.shadowOffset();

    if (const View* view = layer.owningView()) {
        std::vector<std::string> keys = view->animatingKeys();
        if (!keys.empty()) {
            look.opacity = doubleValue(view->presentationValue("alpha"), look.opacity);
            look.background = colorValue(view->presentationValue("backgroundColor"));
            AnimatableValue transform = view->presentationValue("transform");
            if (auto* t = std::get_if<gfx::AffineTransform>(&transform)) look.transform = *t;
            if (std::find(keys.begin(), keys.end(), "frame") != keys.end()) {
                // A frame animation moves the centre and, without a transform, resizes the bounds.
                AnimatableValue frame = view->presentationValue("frame");
                if (auto* f = std::get_if<gfx::Rect>(&frame)) {
                    look.position = {f->midX(), f->midY()};
                    if (look.transform.isIdentity()) look.bounds.size = f->size;
                }
            } else {
                AnimatableValue center = view->presentationValue("center");
                if (auto* c = std::get_if<gfx::Point>(&center)) look.position = *c;
                AnimatableValue bounds = view->presentationValue("bounds");
                if (auto* r = std::get_if<gfx::Rect>(&bounds)) look.bounds = *r;
            }
        }
    }
    for (const std::string& key : layer.animationKeys()) {
        if (auto animation = layer.animationForKey(key))
            applyLayerValue(look, animation->keyPath, layer.presentationValue(animation->keyPath));
    }
    return look;
}

// The smallest rectangle on the pixel grid (of `scale` pixels a point) around `rect`.
gfx::Rect snapOut(const gfx::Rect& rect, double scale) {
    double x0 = std::floor(rect.minX() * scale + 1e-6) / scale;
    double y0 = std::floor(rect.minY() * scale + 1e-6) / scale;
    double x1 = std::ceil(rect.maxX() * scale - 1e-6) / scale;
    double y1 = std::ceil(rect.maxY() * scale - 1e-6) / scale;
    return {x0, y0, x1 - x0, y1 - y0};
}

bool visibleArea(const gfx::Rect& rect) {
    return !rect.isNull() && !rect.isEmpty();
}

// The whole pixels (at `scale` a point) inside `rect`.
gfx::Rect wholePixelsInside(const gfx::Rect& rect, double scale) {
    if (!visibleArea(rect)) return {};
    const double slack = 1e-6;
    const double left = std::ceil(rect.minX() * scale - slack), top = std::ceil(rect.minY() * scale - slack);
    const double right = std::floor(rect.maxX() * scale + slack),
                 bottom = std::floor(rect.maxY() * scale + slack);
    if (right <= left || bottom <= top) return {};
    return {left / scale, top / scale, (right - left) / scale, (bottom - top) / scale};
}

// Moves the context from the superlayer's coordinates into the layer's bounds coordinates.
void enterLayer(gfx::DrawingContext& context, const Look& look) {
    context.translate(look.position.x, look.position.y);
    if (!look.transform.isIdentity()) context.concat(look.transform);
    context.translate(-look.anchor.x * look.bounds.size.width - look.bounds.origin.x,
                      -look.anchor.y * look.bounds.size.height - look.bounds.origin.y);
}

// Draws `image` (made over `canvasRect` of the context's points, without its transform) back in
// place, with an alpha.
void drawInCanvasSpace(gfx::DrawingContext& context, const gfx::Image& image, const gfx::Rect& canvasRect,
                       double alpha) {
    context.save();
    context.concat(context.transform().inverted());
    context.drawImage(image, canvasRect, gfx::BlendMode::Normal, alpha);
    context.restore();
}

struct Root {
    const Layer* layer = nullptr;
    bool placed = false;  // drawn at its position and transform (windows on the screen)
};

// Composites layer trees into one context. The roots are kept so that a visual-effect view can have
// what lies under it drawn again, into its own bitmap, by a renderer that stops when it reaches it.
class Renderer {
  public:
    Renderer(gfx::DrawingContext& context, std::vector<Root> roots, const View* stopAt = nullptr)
        : context_(context), rootToCanvas_(context.transform()), roots_(std::move(roots)), stopAt_(stopAt) {}

    void drawRoots() {
        gfx::Rect canvas{{0, 0}, context_.size()};
        for (const Root& root : roots_) {
            if (stopped_) return;
            context_.save();
            drawLayer(*root.layer, canvas, root.placed);
            context_.restore();
        }
    }

    // Finds the layer whose own drawing will cover the most of the canvas with opaque paint: until it
    // is drawn, background fills that lie wholly under it are left out, and `background` fills only
    // the canvas around it. Only for a renderer that draws the whole tree in one go.
    void skipWhatIsCovered() {
        Occluder best;
        const gfx::Rect canvas{{0, 0}, context_.size()};
        for (const Root& root : roots_)
            findOccluder(*root.layer, context_.transform(), canvas, root.placed, best);
        occluder_ = best.layer;
        covered_ = best.covered;
    }

    // Fills the canvas (in the current coordinates, the canvas's own) but what the occluder covers.
    void fillAroundCovered(const gfx::Color& color) {
        const gfx::Rect all{{0, 0}, context_.size()};
        context_.setFillColor(color);
        const gfx::Rect o = occluder_ ? all.intersection(covered_) : gfx::Rect{};
        if (!visibleArea(o)) {
            context_.fillRect(all);
            return;
        }
        for (const gfx::Rect& part : {gfx::Rect(all.minX(), all.minY(), all.width(), o.minY() - all.minY()),
                                      gfx::Rect(all.minX(), o.maxY(), all.width(), all.maxY() - o.maxY()),
                                      gfx::Rect(all.minX(), o.minY(), o.minX() - all.minX(), o.height()),
                                      gfx::Rect(o.maxX(), o.minY(), all.maxX() - o.maxX(), o.height())})
            if (part.width() > 0 && part.height() > 0) context_.fillRect(part);
    }

  private:
    struct Occluder {
        const Layer* layer = nullptr;
        gfx::Rect covered;  // the canvas's points, on whole pixels
    };

    // Only layers drawn straight into the canvas count: not through a group (opacity), a mask, a
    // rounded clip or a turn; what clips them on the way narrows what they cover.
    void findOccluder(const Layer& layer, const gfx::AffineTransform& outer, const gfx::Rect& clip,
                      bool enter, Occluder& best) const {
        const Look look = lookOf(layer);
        if (look.hidden || look.opacity < 1 || layer.mask()) return;
        gfx::AffineTransform toCanvas = outer;
        if (enter) {
            toCanvas = toCanvas.translated(look.position.x, look.position.y);
            if (!look.transform.isIdentity()) toCanvas = look.transform.concat(toCanvas);
            toCanvas = toCanvas.translated(-look.anchor.x * look.bounds.size.width - look.bounds.origin.x,
                                           -look.anchor.y * look.bounds.size.height - look.bounds.origin.y);
        }
        if (toCanvas.b != 0 || toCanvas.c != 0 || !(toCanvas.a > 0) || !(toCanvas.d > 0)) return;
        const gfx::Rect onCanvas = toCanvas.apply(look.bounds);
        gfx::Rect inner = clip;
        if (look.masksToBounds) {
            if (look.cornerRadius > 0) return;
            inner = clip.intersection(onCanvas);
            if (!visibleArea(inner)) return;
        }
        // Its own drawing fills the bounds it has now, not those of an animation under way.
        const gfx::Rect own = layer.bounds();
        if (look.bounds.origin == own.origin && look.bounds.size == own.size &&
            layer.drawsOpaqueOverBounds()) {
            const gfx::Rect c = wholePixelsInside(onCanvas.intersection(inner), context_.scale());
            if (visibleArea(c) && c.width() * c.height() > best.covered.width() * best.covered.height())
                best = {&layer, c};
        }
        for (const auto& sub : layer.sublayers()) findOccluder(*sub, toCanvas, inner, true, best);
    }

    // Whether the occluder, still to be drawn, covers all of `rect` (in the current coordinates).
    bool covered(const gfx::Rect& rect) const {
        if (!occluder_ || occluderDrawn_) return false;
        const gfx::Rect r = context_.transform().apply(rect);
        const double slack = 1e-6 / context_.scale();
        return r.minX() >= covered_.minX() - slack && r.minY() >= covered_.minY() - slack &&
               r.maxX() <= covered_.maxX() + slack && r.maxY() <= covered_.maxY() + slack;
    }

    // Draws a layer, in the superlayer's coordinates (or, unless `enter`, already in its own).
    // `clip` bounds what can show, in the context's points without its transform.
    void drawLayer(const Layer& layer, const gfx::Rect& clip, bool enter) {
        if (stopped_) return;
        if (stopAt_ && layer.owningView() == stopAt_) {
            stopped_ = true;
            return;
        }
        Look look = lookOf(layer);
        if (look.hidden || look.opacity < kInvisibleAlpha) return;
        context_.save();
        if (enter) enterLayer(context_, look);
        drawEntered(layer, look, clip);
        context_.restore();
    }

    void drawEntered(const Layer& layer, const Look& look, const gfx::Rect& clip) {
        const gfx::AffineTransform toCanvas = context_.transform();
        if (std::abs(toCanvas.determinant()) < 1e-12) return;  // squashed flat: nothing shows
        const gfx::Rect onCanvas = toCanvas.apply(look.bounds);
        const bool hasShadow = look.shadowOpacity > 0 && look.shadowColor.a > 0 && !look.masksToBounds;
        if (!hasShadow && !intersectsClip(layer, look, onCanvas, clip)) return;
        if (hasShadow) drawShadow(layer, look, clip);

        const double opacity = std::min(look.opacity, 1.0);
        const bool composite =
            !layer.sublayers().empty() || look.background || look.borderWidth > 0 || layer.contents();
        if (opacity >= 1) {
            drawBody(layer, look, clip);
        } else if (!composite) {
            context_.save();
            context_.setAlpha(opacity);
            drawBody(layer, look, clip);
            context_.restore();
        } else {
            drawGroup(layer, look, clip, opacity);
        }
    }

    // Layers far outside what can show are skipped: with their subtree when they clip to their
    // bounds, alone when they have no sublayers (their drawing may spill a little past the bounds).
    bool intersectsClip(const Layer& layer, const Look& look, const gfx::Rect& onCanvas,
                        const gfx::Rect& clip) const {
        if (look.masksToBounds) return onCanvas.intersects(clip);
        if (!layer.sublayers().empty()) return true;
        double spill = std::max(onCanvas.width(), onCanvas.height());
        return onCanvas.insetBy(-spill, -spill).intersects(clip);
    }

    // Opacity applies to the layer and its sublayers together: they are drawn into a bitmap over
    // the part of the canvas that can show, and that bitmap is laid down at the opacity.
    void drawGroup(const Layer& layer, const Look& look, const gfx::Rect& clip, double opacity) {
        const double scale = context_.scale();
        gfx::Rect area = clip;
        if (look.masksToBounds) area = area.intersection(context_.transform().apply(look.bounds));
        if (!visibleArea(area)) return;
        area = snapOut(area, scale);
        auto group = gfx::DrawingContext::beginImage(area.size, false, scale);
        if (!group) return;
        group->translate(-area.origin.x, -area.origin.y);
        group->concat(context_.transform());
        Renderer inner(*group, roots_, stopAt_);
        inner.holdsWhatLiesBeneath_ = false;
        inner.rootToCanvas_ =
            rootToCanvas_.concat(gfx::AffineTransform::makeTranslation(-area.origin.x, -area.origin.y));
        inner.drawBody(layer, look, area.offsetBy(-area.origin.x, -area.origin.y));
        stopped_ = inner.stopped_;
        gfx::ImagePtr image = group->makeImage();
        group.reset();
        if (image) drawInCanvasSpace(context_, *image, area, opacity);
    }

    void drawBody(const Layer& layer, const Look& look, const gfx::Rect& clip) {
        const gfx::Rect b = look.bounds;
        gfx::Rect inner = clip;
        context_.save();
        if (look.masksToBounds) {
            if (look.cornerRadius > 0) {
                context_.clip(gfx::Path::roundedRect(b, look.cornerRadius));
            } else {
                context_.clipToRect(b);
            }
            inner = clip.intersection(context_.transform().apply(b));
            if (!visibleArea(inner)) {
                context_.restore();
                return;
            }
        }
        if (const auto& mask = layer.mask(); mask && !b.isEmpty()) applyMask(*mask, b);

        const View* view = layer.owningView();
        if (blursWhatLiesBeneath(view)) drawBackdrop(*view, look);
        if (look.background && look.background->a > 0 && !covered(b)) {
            context_.setFillColor(*look.background);
            if (look.cornerRadius > 0) {
                context_.fill(gfx::Path::roundedRect(b, look.cornerRadius));
            } else {
                context_.fillRect(b);
            }
        }
        if (auto contents = layer.contents()) context_.drawImage(*contents, b);
        if (auto* field = dynamic_cast<const TextField*>(view)) drawFieldBorder(*field, b);
        drawOwnContent(layer);

        auto sublayers = layer.sublayers();
        std::stable_sort(sublayers.begin(), sublayers.end(),
                         [](const auto& x, const auto& y) { return x->zPosition() < y->zPosition(); });
        for (const auto& sub : sublayers) {
            drawLayer(*sub, inner, true);
            if (stopped_) break;
        }
        if (!stopped_ && look.borderWidth > 0 && look.borderColor.a > 0) {
            context_.setStrokeColor(look.borderColor);
            context_.setLineWidth(look.borderWidth);
            gfx::Rect line = b.insetBy(look.borderWidth / 2, look.borderWidth / 2);
            if (!line.isNull()) {
                if (look.cornerRadius > 0) {
                    context_.stroke(gfx::Path::roundedRect(
                        line, std::max(0.0, look.cornerRadius - look.borderWidth / 2)));
                } else {
                    context_.strokeRect(line);
                }
            }
        }
        context_.restore();
    }

    // Views draw into the thread's current context; the layer's drawing keeps its state changes.
    void drawOwnContent(const Layer& layer) {
        if (gfx::DrawingContext::current() != &context_) {
            VLOG_WARNING("rendering into a drawing context that is not the current one; own drawing skipped");
            return;
        }
        if (&layer == occluder_) occluderDrawn_ = true;
        context_.save();
        const_cast<Layer&>(layer).drawInContext(context_);
        context_.restore();
        detail::RenderAccess::drew(layer);
    }

    // The mask, placed in this layer's coordinates: only its alpha counts.
    void applyMask(const Layer& mask, const gfx::Rect& b) {
        auto image = gfx::DrawingContext::beginImage(b.size, false, context_.scale());
        if (!image) return;
        image->translate(-b.origin.x, -b.origin.y);
        Renderer maskRenderer(*image, {{&mask, true}});
        maskRenderer.holdsWhatLiesBeneath_ = false;
        maskRenderer.drawRoots();
        gfx::ImagePtr maskImage = image->makeImage();
        image.reset();
        if (maskImage && maskImage->hasAlpha()) context_.clipToMask(b, *maskImage);
    }

    // The platform's bordered text fields; a background image replaces the border.
    void drawFieldBorder(const TextField& field, const gfx::Rect& b) {
        if (field.background()) return;
        switch (field.borderStyle()) {
            case TextBorderStyle::None:
                return;
            case TextBorderStyle::Line:
            case TextBorderStyle::Bezel:
                context_.setStrokeColor(field.borderStyle() == TextBorderStyle::Line ? gfx::Color::black()
                                                                                     : gfx::Color::gray());
                context_.setLineWidth(1);
                context_.strokeRect(b.insetBy(0.5, 0.5));
                return;
            case TextBorderStyle::RoundedRect: {
                gfx::Path outline = gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 5);
                context_.setFillColor(gfx::Color::white());
                context_.fill(outline);
                context_.setStrokeColor(gfx::Color::fromWhite(0.8));
                context_.setLineWidth(1);
                context_.stroke(outline);
                return;
            }
        }
    }

    // The shadow takes the layer's shape (its shadow path, else the alpha of everything the layer
    // draws), filled in the shadow colour, blurred, moved by the offset and faded by the opacities.
    void drawShadow(const Layer& layer, const Look& look, const gfx::Rect& clip) {
        const double scale = context_.scale();
        const gfx::AffineTransform toCanvas = context_.transform();
        const int kernel = look.shadowRadius > 0 ? gfx::boxKernelSize(look.shadowRadius, scale) : 1;
        const double spread = (3.0 * (kernel / 2) + 1) / scale;  // three passes, each half a kernel
        const gfx::Size offset = toCanvas.apply(look.shadowOffset);
        const auto& path = layer.shadowPath();
        gfx::Rect shape = toCanvas.apply(path ? path->bounds() : look.bounds).insetBy(-spread, -spread);
        gfx::Rect reach = clip.offsetBy(-offset.width, -offset.height).insetBy(-spread, -spread);
        gfx::Rect area = shape.intersection(reach);
        if (!visibleArea(area)) return;
        area = snapOut(area, scale);
        auto canvas = gfx::DrawingContext::beginImage(area.size, false, scale);
        if (!canvas) return;
        canvas->translate(-area.origin.x, -area.origin.y);
        canvas->concat(toCanvas);
        if (path) {
            canvas->setFillColor(gfx::Color::black());
            canvas->fill(*path);
        } else {
            Look plain = look;
            plain.shadowOpacity = 0;
            Renderer shapeRenderer(*canvas, {});
            shapeRenderer.holdsWhatLiesBeneath_ = false;
            shapeRenderer.drawBody(layer, plain, area.offsetBy(-area.origin.x, -area.origin.y));
        }
        gfx::PixelBuffer pixels = canvas->pixelBuffer();
        const gfx::Color c = look.shadowColor;
        const double strength = std::clamp(look.shadowOpacity, 0.0, 1.0) * std::clamp(c.a, 0.0, 1.0);
        for (int y = 0; y < pixels.height; ++y) {
            std::uint8_t* p = pixels.row(y);
            for (int x = 0; x < pixels.width; ++x, p += 4) {
                const double a = p[3] * strength;  // bytes B, G, R, A, premultiplied
                p[0] = static_cast<std::uint8_t>(std::lround(c.b * a));
                p[1] = static_cast<std::uint8_t>(std::lround(c.g * a));
                p[2] = static_cast<std::uint8_t>(std::lround(c.r * a));
                p[3] = static_cast<std::uint8_t>(std::lround(a));
            }
        }
        if (kernel > 1) gfx::boxBlur(pixels, kernel, 3);
        gfx::ImagePtr image = canvas->makeImage();
        canvas.reset();
        if (image) {
            drawInCanvasSpace(context_, *image, area.offsetBy(offset.width, offset.height),
                              std::min(look.opacity, 1.0));
        }
    }

    // What lies under the view, blurred, laid down inside its bounds: taken from what this context
    // already holds where it can be, else drawn again. The blur is made at a few pixels a point and
    // stretched back, which a blur this wide cannot tell from one made at full size.
    void drawBackdrop(const View& view, const Look& look) {
        const gfx::Rect b = look.bounds;
        if (b.isEmpty()) return;
        const double scale = context_.scale();
        const int shrink = std::max(1, static_cast<int>(std::lround(scale / kBackdropPixelsPerPoint)));
        const int kernel = gfx::boxKernelSize(kBackdropBlurRadius, scale / shrink);
        // Three passes reach one and a half kernels out: what lies that far around is taken in.
        const double margin = std::ceil(1.5 * kernel) * shrink / scale;
        if (blurWhatIsDrawn(b, margin, shrink, kernel)) return;
        drawBackdropAgain(view, b, margin, shrink, kernel);
    }

    // The fast way: the pixels this context holds around the view are all that lies beneath it (drawn
    // back to front, the view's turn come), when the view sits upright on the pixel grid.
    bool blurWhatIsDrawn(const gfx::Rect& b, double margin, int shrink, int kernel) {
        if (!holdsWhatLiesBeneath_) return false;
        const gfx::AffineTransform toCanvas = context_.transform();
        if (toCanvas.b != 0 || toCanvas.c != 0 || !(toCanvas.a > 0) || !(toCanvas.d > 0)) return false;
        const double scale = context_.scale();
        const gfx::Rect wanted = toCanvas.apply(b).insetBy(-margin, -margin);
        // The occluder's part of the canvas holds nothing of this picture until it is drawn.
        if (occluder_ && !occluderDrawn_ && wanted.intersects(covered_)) return false;
        std::optional<gfx::PixelBuffer> drawn = context_.drawnPixels();
        if (!drawn || !drawn->valid()) return false;
        const int left = std::max(0, static_cast<int>(std::floor(wanted.minX() * scale)));
        const int top = std::max(0, static_cast<int>(std::floor(wanted.minY() * scale)));
        const int right = std::min(drawn->width, static_cast<int>(std::ceil(wanted.maxX() * scale)));
        const int bottom = std::min(drawn->height, static_cast<int>(std::ceil(wanted.maxY() * scale)));
        if (right <= left || bottom <= top) return true;  // off the canvas: nothing shows
        const gfx::PixelBuffer area{drawn->row(top) + std::size_t(left) * 4, right - left, bottom - top,
                                    drawn->bytesPerRow};
        const int width = (area.width + shrink - 1) / shrink, height = (area.height + shrink - 1) / shrink;
        auto small = gfx::DrawingContext::beginImage({double(width), double(height)}, false, 1);
        if (!small) return false;
        const gfx::PixelBuffer pixels = small->pixelBuffer();
        gfx::downsample(area, pixels, shrink);
        gfx::boxBlur(pixels, kernel, 3);
        gfx::ImagePtr image = small->makeImage();
        small.reset();
        if (!image) return true;
        context_.save();
        context_.clipToRect(b);
        drawInCanvasSpace(context_, *image,
                          {left / scale, top / scale, width * shrink / scale, height * shrink / scale}, 1);
        context_.restore();
        return true;
    }

    // Inside a group, a mask or a turn: what lies under the view is drawn again into a small bitmap a
    // little larger than the view, by a renderer that stops when it reaches the view.
    void drawBackdropAgain(const View& view, const gfx::Rect& b, double margin, int shrink, int kernel) {
        gfx::Size size{b.size.width + 2 * margin, b.size.height + 2 * margin};
        auto backdrop = gfx::DrawingContext::beginImage(size, false, context_.scale() / shrink);
        if (!backdrop) return;
        backdrop->translate(margin - b.origin.x, margin - b.origin.y);
        // Root coordinates to this context's points, then back to the view's bounds coordinates.
        backdrop->concat(rootToCanvas_.concat(context_.transform().inverted()));
        Renderer under(*backdrop, roots_, &view);
        under.drawRoots();
        gfx::boxBlur(backdrop->pixelBuffer(), kernel, 3);
        gfx::ImagePtr image = backdrop->makeImage();
        backdrop.reset();
        if (!image) return;
        context_.save();
        context_.clipToRect(b);
        context_.drawImage(*image, {b.origin.x - margin, b.origin.y - margin, size.width, size.height});
        context_.restore();
    }

    gfx::DrawingContext& context_;
    gfx::AffineTransform rootToCanvas_;  // root coordinates to this context's points
    std::vector<Root> roots_;
    const View* stopAt_ = nullptr;
    // The context holds everything drawn so far back to front (not a group's, a mask's or a shape's).
    bool holdsWhatLiesBeneath_ = true;
    bool stopped_ = false;
    const Layer* occluder_ = nullptr;
    gfx::Rect covered_;
    bool occluderDrawn_ = false;
};

fnd::ErrorPtr renderError(int code, std::string message) {
    return fnd::Error::make(kRenderErrorDomain, code, std::move(message));
}

}  // namespace

gfx::ImagePtr render(const View& view, double scale) {
    gfx::Rect b = view.bounds();
    if (b.isEmpty()) return nullptr;
    auto context = gfx::DrawingContext::beginImage(b.size, false, scale);
    if (!context) return nullptr;
    context->translate(-b.origin.x, -b.origin.y);
    renderInContext(view, *context);
    return context->makeImage();
}

void renderInContext(const View& view, gfx::DrawingContext& context) {
    renderLayerInContext(*view.layer(), context, false);
}

void renderLayerInContext(const Layer& layer, gfx::DrawingContext& context, bool placed) {
    Renderer renderer(context, {{&layer, placed}});
    renderer.drawRoots();
}

namespace {

// The visible windows, back to front, into a context over the main screen's bounds.
gfx::ImagePtr drawScreen(double scale, const std::optional<gfx::Color>& background) {
    fnd::ScreenRect screen = fnd::Device::current().mainScreenBounds();
    auto context = gfx::DrawingContext::beginImage({screen.width, screen.height}, false, scale);
    if (!context) return nullptr;
    renderScreenInContext(*context, background);
    return context->makeImage();
}

fnd::Result<void> writePNG(const gfx::Image& image, const std::string& path) {
    std::optional<fnd::Bytes> png = image.pngData();
    if (!png) return renderError(kEncodingError, "The picture could not be encoded.");
    return fnd::files::writeAtomically(
        path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

}  // namespace

void renderScreenInContext(gfx::DrawingContext& context, const std::optional<gfx::Color>& background) {
    fnd::ScreenRect screen = fnd::Device::current().mainScreenBounds();
    std::vector<Root> roots;
    for (const auto& window : Application::shared().visibleWindows())
        roots.push_back({window->layer().get(), true});
    context.save();
    context.translate(-screen.x, -screen.y);
    Renderer renderer(context, std::move(roots));
    renderer.skipWhatIsCovered();
    if (background) {
        context.save();
        context.translate(screen.x, screen.y);
        renderer.fillAroundCovered(*background);
        context.restore();
    }
    renderer.drawRoots();
    context.restore();
}

gfx::ImagePtr renderScreen(double scale) {
    return drawScreen(scale, std::nullopt);
}

fnd::Result<void> writeKeyWindowPNG(const std::string& path, double scale) {
    auto window = Application::shared().keyWindow();
    if (!window) return renderError(kNoKeyWindowError, "There is no key window to draw.");
    window->layoutIfNeeded();
    gfx::ImagePtr image = render(*window, scale);
    if (!image) return renderError(kNothingDrawnError, "The key window has nothing to draw.");
    return writePNG(*image, path);
}

fnd::Result<void> writeScreenPNG(const std::string& path, double scale) {
    auto windows = Application::shared().visibleWindows();
    if (windows.empty()) return renderError(kNoWindowError, "There is no window on the screen to draw.");
    for (const auto& window : windows) window->layoutIfNeeded();
    // Where no window covers it the screen is dark, as a capture of the device shows it.
    gfx::ImagePtr image = drawScreen(scale, gfx::Color::black());
    if (!image) return renderError(kNothingDrawnError, "The screen has nothing to draw.");
    return writePNG(*image, path);
}

SnapshotWriter::SnapshotWriter(std::string directory, double scale)
    : directory_(std::move(directory)), scale_(scale) {}

std::string SnapshotWriter::safeName(const std::string& screenName) {
    std::string out;
    for (unsigned char ch : screenName) {
        if (std::isalnum(ch) || ch == '_' || ch == '-') {
            out += static_cast<char>(ch);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.size() > 64) out.resize(64);
    return out.empty() ? "screen" : out;
}

fnd::Result<std::string> SnapshotWriter::writeScreen(const std::string& screenName) {
    VANTOR_TRY(fnd::files::createDirectories(directory_));
    char number[16];
    std::snprintf(number, sizeof number, "%02d", next_);
    std::string path =
        fnd::files::join(directory_, std::string(number) + "-" + safeName(screenName) + ".png");
    VANTOR_TRY(writeScreenPNG(path, scale_));
    ++next_;
    return path;
}

}  // namespace ui
