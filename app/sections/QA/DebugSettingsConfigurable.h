#pragma once
// What the debug screen tells the screen that opened it once it has applied its choices.

class DebugSettingsConfigurable {
  public:
    virtual ~DebugSettingsConfigurable() = default;
    virtual void configurationDidFinish() = 0;
};
