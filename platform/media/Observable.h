#pragma once
// Key-value observation for the media objects. An observer names a key ("rate", "status", ...) and is
// called with no arguments after the value changed, on the thread that changed it, as the platform
// does; it reads the new value itself. The token removes the observation when destroyed or reset,
// and removing twice is harmless.
//
//   token_ = player->addObserver("rate", [weak = weak_from_this()] {
//       fnd::dispatchMain([weak] { if (auto self = weak.lock()) self->rateChanged(); });
//   });

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace media {

class ObservationRegistry;

class Observation {
  public:
    Observation() = default;
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation();

    // Removes the observation; a second call does nothing.
    void invalidate();
    bool isActive() const;

  private:
    friend class Observable;
    Observation(std::weak_ptr<ObservationRegistry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    std::weak_ptr<ObservationRegistry> registry_;
    std::uint64_t id_ = 0;
};

class Observable {
  public:
    using Handler = std::function<void()>;

    Observable();
    virtual ~Observable();

    [[nodiscard]] Observation addObserver(std::string keyPath, Handler handler);
    // Observers registered for the key, for checks.
    std::size_t observerCount(std::string_view keyPath) const;

  protected:
    // Calls the key's observers on this thread, outside every lock of the registry.
    void didChangeValueForKey(std::string_view keyPath) const;

  private:
    std::shared_ptr<ObservationRegistry> registry_;
};

}  // namespace media
