// Every Family and PIN screen as its presenter shows it, full screen on a phone and as the centred
// pop-up on a tablet held either way: each key, field, button, text and spinner lies inside the box
// the screen is shown in and below its bar, and each text of several lines has the height it needs.
// The tablet's pop-ups are compared with their reference pictures (VANTOR_UPDATE_REFERENCES=1 writes
// them); VANTOR_SNAPSHOT_DIR keeps every picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "API/VLDiscriminator.h"
#include "KidsMode/CatalogChangeKidsModeExitViewController.h"
#include "KidsMode/CatalogChangeViewController.h"
#include "KidsMode/KidsModeExitViewController.h"
#include "KidsMode/KidsModePrimerViewController.h"
#include "KidsMode/PINScreenNavigationController.h"
#include "KidsMode/ProfileSelectionViewController.h"
#include "KidsModeTestSupport.h"
#include "RenderReference.h"
#include "Theme/AdultModeTheme.h"
#include "Theme/KidsModeTheme.h"
#include "VantorBuildConfig.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/Locale.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Render.h"

namespace {

using kidstest::KidsModeFixture;

// One way of showing a screen: the display to install before the window is made, and how the
// device is then held. A held value other than Portrait makes the first test turn the window after
// making it.
struct Device {
    const char* name;
    fnd::ScreenEnvironment screen;
    fnd::InterfaceOrientation held;
};

// The name ends up in the snapshot's file name, as in family-gate-pad-landscape.png, so two rows
// with one name would overwrite each other's pictures. Both pad rows use the same portrait
// display; the last one becomes landscape by rotation.
const Device kDevices[] = {
    {"phone", fnd::ScreenEnvironment::phone375x667(), fnd::InterfaceOrientation::Portrait},
    {"small-phone", fnd::ScreenEnvironment::phone320x568(), fnd::InterfaceOrientation::Portrait},
    {"pad", fnd::ScreenEnvironment::pad768x1024(), fnd::InterfaceOrientation::Portrait},
    {"pad-landscape", fnd::ScreenEnvironment::pad768x1024(), fnd::InterfaceOrientation::LandscapeLeft},
};

// "(x, y, w x h)", for the messages.
std::string describe(const gfx::Rect& r) {
    std::ostringstream out;
    out << "(" << r.minX() << ", " << r.minY() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

// Ignores the choice, so the chooser can be shown with a delegate and nothing follows from a pick.
struct NoChoice : ProfileSelectorDelegate {
    void didSelectProfileWithViewController(const std::shared_ptr<ui::ViewController>&, int) override {}
};

// Shows one screen at a time and measures it. open() goes through show(), which leaves the
// controller in navigation_, and misplacedParts() reads it from there, so a screen must be open
// before it is measured.
class FamilyPopUpLayoutTest : public KidsModeFixture {
  protected:
    void SetUp() override {
        KidsModeFixture::SetUp();
        auto discriminator =
            VLDiscriminator::initSharedDiscriminatorWithJSON(fnd::Value::dictionary({{"name", "VTLM"}}));
        discriminator->setCurrentTenant(VLRegionTenant::Solara);
    }
    void TearDown() override {
        // The resource path and language are changed by the translation test alone, but are put
        // back here because TearDown also runs after a fatal assertion has ended a test body
        // early.
        fnd::Bundle::main().setResourcePathForTesting({});
        fnd::Locale::setPreferredLanguagesForTesting({});
        VLAppEnvironment::current().setDiscriminator(nullptr);
        KidsModeFixture::TearDown();
    }

    // With pinNavigation the screen gets the PIN screens' own navigation controller, as the exit
    // screens need here; the others get the plain one. Each call replaces navigation_, so earlier
    // measurements don't carry over.
    void show(const ui::ViewControllerPtr& screen, bool pinNavigation = false) {
        navigation_ = pinNavigation ? ui::NavigationController::create<PINScreenNavigationController>(screen)
                                    : ui::NavigationController::create(screen);
        present(navigation_);
    }
    void tap(const char* identifier) {
        // A failed ASSERT returns from this helper alone, and open() would carry on. Callers that
        // must stop wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(driver_.tap(ui::Query::id(identifier))) << driver_.lastError();
        pass(1.0);
    }
    // Reaches the named screen as a person does: the pushed ones through the screen that pushes them.
    void open(const std::string& screen) {
        auto family = KidsModeTheme::singleton();
        // Each name in kScreens needs a branch in this chain: a name without one shows nothing and
        // leaves navigation_ as it was.
        if (screen == "primer" || screen == "set-pin") {
            show(KidsModePrimerViewController::buildWithTheme(family, finished_));
            if (screen == "set-pin") tap("setPINButton");
        } else if (screen == "exit" || screen == "forgot-pin" || screen == "forgot-password") {
            show(KidsModeExitViewController::buildWithTheme(family, finished_), true);
            // "forgot-password" passes both conditions: exit screen, then the forgot-PIN button,
            // then the forgot-password button on the screen just pushed. "forgot-pin" stops after
            // the first tap.
            if (screen != "exit") tap("forgotPINButton");
            if (screen == "forgot-password") tap("forgotPasswordButton");
        } else if (screen == "gate") {
            show(CatalogChangeKidsModeExitViewController::buildWithTheme(AdultModeTheme::singleton()));
        } else if (screen == "notice") {
            show(CatalogChangeViewController::buildWithTheme(AdultModeTheme::singleton()));
        } else if (screen == "chooser") {
            show(ProfileSelectionViewController::buildWithTheme(AdultModeTheme::singleton(), chooser_));
        }
    }

    // What lies outside the screen's box or under its bar, and texts cut short, one line each.
    std::string misplacedParts() {
        // An empty result means the screen is in order. The tests compare it with "", so a failure
        // prints the whole list of misplaced parts at once rather than the first one found.
        std::ostringstream out;
        // Every rectangle here is converted to the window's coordinates (nullptr as target), since
        // frames from different parents can't be compared directly.
        auto box = navigation_->view()->convertRectToView(navigation_->view()->bounds(), nullptr);
        auto top = navigation_->topViewController();
        auto content = top->view()->convertRectToView(top->view()->bounds(), nullptr);
        auto screen = window_->bounds();
        auto inside = [](const gfx::Rect& inner, const gfx::Rect& outer) {
            // Half a point of slack on each edge absorbs rounding: in a box ending at 320, a part
            // ending at 320.4 passes and one ending at 320.6 is reported.
            constexpr double e = 0.5;
            return inner.minX() >= outer.minX() - e && inner.minY() >= outer.minY() - e &&
                   inner.maxX() <= outer.maxX() + e && inner.maxY() <= outer.maxY() + e;
        };
        if (!inside(box, screen))
            out << "the box " << describe(box) << " off the screen " << describe(screen) << "\n";
        if (!inside(content, box))
            out << "the content " << describe(content) << " outside the box " << describe(box) << "\n";
        std::vector<std::shared_ptr<ui::View>> parts;
        // A std::function, because the lambda has to call itself. It goes on into the subviews of
        // a part as well, so a button and the label inside it are both measured.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
            // Plain container views are left out, as they may reach past the box without anything
            // visible or touchable doing so.
            const bool part = dynamic_cast<ui::Control*>(v.get()) || dynamic_cast<ui::Label*>(v.get()) ||
                              dynamic_cast<ui::ImageView*>(v.get()) ||
                              dynamic_cast<VLActivityIndicatorView*>(v.get());
            // A view without area is not collected, but its subviews are still walked. Hidden
            // views are not filtered out: one with a size counts like the rest.
            if (part && v->bounds().width() > 0 && v->bounds().height() > 0) parts.push_back(v);
            for (const auto& sub : v->subviews()) walk(sub);
        };
        walk(top->view());
        auto nameOf = [](const ui::View& v) {
            return v.accessibilityIdentifier().empty() ? v.className() : v.accessibilityIdentifier();
        };
        for (const auto& v : parts) {
            const auto at = v->convertRectToView(v->bounds(), nullptr);
            // Measured against the content view, not the whole box.
            if (!inside(at, content))
                out << nameOf(*v) << " " << describe(at) << " outside " << describe(content) << "\n";
            auto label = std::dynamic_pointer_cast<ui::Label>(v);
            // Zero lines means as many as the text takes. Labels with a fixed line count, and
            // empty ones, have had their position checked above and skip the two text checks
            // below.
            if (!label || label->numberOfLines() != 0 || label->text().empty()) continue;
            // A text of several lines: the room it needs, and no control over the lines it shows
            // (centred in the label, as a label draws them).
            const double needed = label->sizeThatFits({label->bounds().width(), 1e6}).height;
            if (needed > label->bounds().height() + 0.5)
                out << nameOf(*v) << " needs " << needed << " high, has " << label->bounds().height() << "\n";
            // The strip the text really fills. A label at y 200, 100 high, with text needing 40
            // gives lines from 230 to 270, so a button starting at 280 overlaps the label's frame
            // but not its text. Text needing 120 is capped at 100, the full label.
            const double shown = std::min(needed, at.height());
            const gfx::Rect lines{at.minX(), at.minY() + (at.height() - shown) / 2, at.width(), shown};
            for (const auto& other : parts) {
                // Only controls can cover a text here. A control inside the label or around it is
                // skipped, otherwise a button would be reported for lying over its own title.
                if (!dynamic_cast<ui::Control*>(other.get()) || other->isDescendantOfView(v.get()) ||
                    v->isDescendantOfView(other.get()))
                    continue;
                const auto covering = other->convertRectToView(other->bounds(), nullptr);
                if (covering.intersects(lines))
                    out << nameOf(*other) << " " << describe(covering) << " over the text of " << nameOf(*v)
                        << "\n";
            }
        }
        return out.str();
    }

    void snapshot(const std::string& name) {
        const char* dir = std::getenv("VANTOR_SNAPSHOT_DIR");
        // Without the variable the picture goes to the test's home folder, so the write is
        // exercised either way.
        const auto path = std::filesystem::path(dir ? dir : home()) / (name + ".png");
        EXPECT_TRUE(ui::writeKeyWindowPNG(path.string())) << path;
    }

    std::shared_ptr<NoChoice> chooser_ = std::make_shared<NoChoice>();
    std::shared_ptr<ui::NavigationController> navigation_;
};

// These names select the branch in open() and form part of the picture names, so renaming one also
// changes which reference picture it is compared with.
const char* const kScreens[] = {"primer",          "set-pin", "exit",   "forgot-pin",
                                "forgot-password", "gate",    "notice", "chooser"};

TEST_F(FamilyPopUpLayoutTest, EveryPartLiesInsideTheScreensBox) {
    for (const auto& device : kDevices) {
        for (const char* screen : kScreens) {
            SCOPED_TRACE(std::string(screen) + " on " + device.name);
            // The display is set before makeWindow() so that the window is built for it, and the
            // rotation comes before open(), so the screen is presented on a device already turned.
            fnd::Device::current().setScreen(device.screen);
            makeWindow();
            if (device.held != fnd::InterfaceOrientation::Portrait) {
                ASSERT_TRUE(driver_.rotate(device.held));
            }
            ASSERT_NO_FATAL_FAILURE(open(screen));
            EXPECT_EQ(misplacedParts(), "");
            snapshot(std::string("family-") + screen + "-" + device.name);
            // Dismissed and given time to finish before the next round replaces the window.
            root_->dismissViewControllerAnimated(false);
            pass(1.0);
        }
    }
}

// A longer text, as a translation may have, moves what follows it down and makes the pop-up taller: no
// part falls out of the box, which grows past its own size.
TEST_F(FamilyPopUpLayoutTest, ALongerTranslationGrowsThePopUp) {
    namespace fs = std::filesystem;
    const fs::path resources = fs::path(home()) / "resources";
    const fs::path shipped = fs::path(VANTOR_SOURCE_DIR) / "resources";
    fs::create_directories(resources / "sv.lproj");
    for (const auto& entry : fs::directory_iterator(shipped))
        if (entry.path().filename() != "sv.lproj")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    auto thrice = [](const std::string& text) { return text + " " + text + " " + text; };
    // This text and the two below are the keys of the table, so they must match the screens'
    // English texts letter for letter; a differing key would leave that text at its normal length.
    const std::string instructions =
        "Enter your account password to exit the Family section. Your PIN will be reset. You will be given "
        "the opportunity to create a new PIN the next time you exit the Family Section.";
    const std::string gateBody =
        "Vantor Lumeno does not support the Family section, therefore you will need to enter your account "
        "password to enter.";
    const std::string noticeBody =
        "As part of your Vantor Lumeno subscription, you have full access to all of the great content of "
        "Vantor "
        "Solara for free. Your watchlist and recently watched items won't carry over, but don't worry - "
        "they'll "
        "be back when you return to the Lumeno area.";
    {
        // The inner scope closes the stream, so the table is completely on disk before the bundle
        // is pointed at it.
        std::ofstream table(resources / "sv.lproj" / "Localizable.json");
        table << fnd::toJSON(fnd::Value::dictionary({{instructions, thrice(instructions)},
                                                     {gateBody, thrice(gateBody)},
                                                     {noticeBody, thrice(noticeBody)}}));
    }
    fnd::Bundle::main().setResourcePathForTesting(resources.string());
    fnd::Locale::setPreferredLanguagesForTesting({"sv"});
    struct Row {
        const char* screen;
        // The height the pop-up has with its normal text. The check is strict: a forgot-pin pop-up
        // still 253 high fails, even if its parts all fit.
        double ownHeight;
    };
    for (const Row& row : {Row{"forgot-pin", 253}, Row{"gate", 265}, Row{"notice", 215}}) {
        SCOPED_TRACE(row.screen);
        fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
        makeWindow();
        ASSERT_NO_FATAL_FAILURE(open(row.screen));
        EXPECT_EQ(misplacedParts(), "");
        EXPECT_GT(navigation_->view()->frame().height(), row.ownHeight) << "grown for the text";
        snapshot(std::string("family-") + row.screen + "-translated-pad");
        root_->dismissViewControllerAnimated(false);
        pass(1.0);
    }
}

// The tablet's pop-ups as a person sees them, over the dimmed screen (the set-PIN screen with a digit
// entered, which brings its delete key).
TEST_F(FamilyPopUpLayoutTest, TheTabletPopUpsMatchTheirPictures) {
    // Set once, as each window made in the loop is for the same upright tablet.
    fnd::Device::current().setScreen(fnd::ScreenEnvironment::pad768x1024());
    for (const char* screen : kScreens) {
        SCOPED_TRACE(screen);
        makeWindow();
        ASSERT_NO_FATAL_FAILURE(open(screen));
        // A digit entered shows the delete key below the pad.
        if (screen == std::string("set-pin")) tap("number1");
        // compareWithReference() returns an empty string for a match and otherwise a message,
        // which the failed expectation prints. The loop continues, so one run reports every screen
        // that differs.
        EXPECT_EQ(vtest::compareWithReference(std::string("family-") + screen + "-pad", ui::renderScreen(2)),
                  "");
        root_->dismissViewControllerAnimated(false);
        pass(1.0);
    }
}

}  // namespace
