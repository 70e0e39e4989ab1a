#pragma once
// `vantor app`: the client's application shell, headless, on the real run loop. It launches
// ui::Application with VLAppDelegate against the configured discriminator (VANTOR_DISCRIMINATOR_HOST,
// VANTOR_CA_FILE, VANTOR_HOME as for the outline mode) and prints the driver's dump of the screen
// whenever the route changes (the loading screen, the sign-in window, the main window) and at exit.
//
//   int status = demo::runApp({"--exit-after", "10", "--snapshot", "shots"}, std::cout, std::cerr);
//
// It runs until --exit-after SECONDS of real time have passed, or until SIGINT or SIGTERM, and then ends
// the application as the platform does (ui::Application::terminate: the player saves its position and
// closes its session, for 3 s at most) and answers 0; the run's steps stop there, so nothing shown
// meanwhile changes it (nor the status a step ended the run with first). With --snapshot DIR it also
// writes a picture of the key window at each route change and at the end; --idiom pad runs it as a
// tablet, --orientation landscape held sideways (a phone's pages stay upright, its player turns). With
// --window it also shows the screens in a desktop window (display::WindowHost), sized to fit the display
// (--scale FACTOR: that many pixels a point), where the mouse, the wheel and the keyboard touch and type
// as a person would; closing it ends the run.
// With --user and --password, a sign-in window shown because no credentials are
// stored is filled in and submitted by the driver, as a person would ("--password -" reads it from stdin);
// so is one the app asks for again while the run's steps act (the service does not know the stored
// sign-in), its alert answered first, and the walk or the playback goes on. A form that sends nothing
// (its button disabled) ends the run at once with 3; the steps' time limits wait while the sign-in's
// request waits for its reply.
// With --open "Series/Drama" the driver taps the menu row titled "Series", then "Drama" on the screen that
// opens (a tab, row or tile), and so on, waiting for each screen to finish loading and printing it (a
// title below the fold is scrolled to first, as a person scrolls a list to it); the run then ends with
// 0, or with 1 on a service error, 3 when sign-in fails and 4 when a title does not show in time. With --play
// the walk then presses the play button of the screen it ended on and waits for the picture (5 when playback
// fails), printing how long the first picture took after the press; --play-for SECONDS plays on that long,
// shows the player once more and closes it with Done, which saves the bookmark. --subtitles LANGUAGE (which
// implies --play) chooses that language in the player's subtitle picker once the picture is up, as a person
// would, and shows the player once a subtitle is on the picture (4 when the title has no subtitles in that
// language). --cast (which implies --play) first connects to the first cast receiver through the title
// screen's cast button and its list, then plays on it and shows the player once the receiver plays (4 when no
// receiver connects in 30 s). With
// --exit-when-loaded the run ends with 0 once the main window shows its first screen loaded and every
// transfer (its pictures too) has reported (1 on a service error, 3 when sign-in is needed, 4 when
// that takes over 30 seconds). A service error is the screen or alert that a failure of the service
// brings up (the maintenance or geo-block window, the shell's error alert, the profile chooser's when it
// could not read the account's Family settings): while the run's own steps act (--user until the main
// window shows its first screen, --open and --exit-when-loaded throughout) the run ends there with 1,
// and at a refusal of its sign-in with 3 (1 when the sign-in got no reply or an error reply: HTTP 400
// and up, 401 aside), printing what it shows; afterwards (a person in the window) they come and go and
// the run goes on.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLDRMVideoPlayerViewController;

namespace demo {

struct AppOptions {
    std::optional<double> exitAfterSeconds;
    std::optional<std::string> snapshotDirectory;
    bool pad = false;
    // The device held sideways from the start (the tablet's screens turn; the phone's pages stay
    // upright and its player turns).
    bool landscape = false;
    bool window = false;
    // The window's pixels a point; else chosen to fit the display.
    std::optional<double> scale;
    std::optional<std::string> openURL;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // The titles to tap in turn, the first a main-menu row.
    std::vector<std::string> openPath;
    // After the walk: press the title's play button, wait for the picture; then play on for
    // playForSeconds (real time) and close the player with Done.
    bool play = false;
    std::optional<double> playForSeconds;
    // The subtitle language to choose in the player's picker ("en", or the option's code "en_vtlm").
    std::optional<std::string> subtitles;
    // Play on a cast receiver: connect to the first one through the title screen's cast button first.
    bool cast = false;
    // End once the landing page and its shelves have loaded, their pictures in (a measured start-up).
    bool exitWhenLoaded = false;
    bool showHelp = false;
};

// Parses the arguments after "app". Nothing, with `problem` set, for bad ones.
std::optional<AppOptions> parseAppOptions(const std::vector<std::string>& arguments, std::string* problem);
std::string appUsage();

// The screen a route shows, by the classes of the visible windows' root screens (a navigation
// controller stands for its top screen), back to front, joined by " + ".
std::string currentRouteDescription();

// The player screen over the key window's screens (among their children and presented screens), if any.
std::shared_ptr<VLDRMVideoPlayerViewController> shownPlayer();

int runApp(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace demo
