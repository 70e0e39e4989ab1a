#include "media/RemoteCommands.h"

#include <algorithm>

namespace media {

RemoteCommand::Token RemoteCommand::addTarget(Handler handler) {
    const Token token = next_++;
    targets_.emplace_back(token, std::move(handler));
    return token;
}

void RemoteCommand::removeTarget(Token token) {
    std::erase_if(targets_, [token](const auto& entry) { return entry.first == token; });
}

std::optional<RemoteCommandHandlerStatus> RemoteCommand::send(const RemoteCommandEvent& event) {
    if (!enabled_ || targets_.empty()) return std::nullopt;
    // A handler may remove targets: run over a copy. The first success handles the command: a screen
    // that registered twice must not toggle twice.
    auto targets = targets_;
    std::optional<RemoteCommandHandlerStatus> status;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        status = it->second(event);
        if (*status == RemoteCommandHandlerStatus::Success) break;
    }
    return status;
}

RemoteCommandCenter& RemoteCommandCenter::shared() {
    static RemoteCommandCenter center;
    return center;
}

void RemoteCommandCenter::resetForTesting() {
    play_ = {};
    pause_ = {};
    toggle_ = {};
    changePosition_ = {};
    receiving_ = false;
}

NowPlayingInfoCenter& NowPlayingInfoCenter::shared() {
    static NowPlayingInfoCenter center;
    return center;
}

fnd::Dictionary NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(fnd::Dictionary info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
    ++publishCount_;
}

std::size_t NowPlayingInfoCenter::publishCount() const {
    std::lock_guard lock(mutex_);
    return publishCount_;
}

void NowPlayingInfoCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    info_ = {};
    publishCount_ = 0;
}

}  // namespace media
