#pragma once
// What the content screens and the shelf pages make through the environment without knowing it: the
// catalogue router (unless one is registered), the player screen, the home carousel, the animators of
// the cast introduction and of the phone's search modal, and the forgotten-password form. The
// application delegate registers them at launch; registering again replaces them with the same.

class VLAppEnvironment;

void registerShellScreens(VLAppEnvironment& environment);
