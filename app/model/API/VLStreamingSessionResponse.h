#pragma once
// The reply to a playback-session set-up:
//   <result><status/><errorCode/><userMessage/><systemMessage/><url/><realm/>
//     <tessaro:chainplayTimer/><tessaro:cuePoints><tessaro:cuePoint type="…">ms</tessaro:cuePoint>…
//     <rss><channel>… the following titles …</channel></rss></result>
//
//   auto session = VLStreamingSessionResponse::fromXMLNode(document->documentNode());
//   if (session && *session && (*session)->url()) play(*(*session)->url());
//
// Reading it stores the channel of following titles in the main context of the registered catalogue
// store (not saved): main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLCuePoint.h"
#include "Model/VLModel.h"
#include "foundation/Error.h"
#include "foundation/Result.h"
#include "foundation/URL.h"

class VLChannel;
namespace xml {
class Node;
struct ModelDescription;
}  // namespace xml

class VLStreamingSessionResponse : public VLModelCRTP<VLStreamingSessionResponse> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // The model read from `node` (the document node), or the adapter's error (the store's, when the
    // channel could not be read for want of an open store).
    static fnd::Result<std::shared_ptr<VLStreamingSessionResponse>> fromXMLNode(const xml::Node& node);
    std::string className() const override { return "VLStreamingSessionResponse"; }

    std::optional<std::string> errorCode() const;
    std::optional<std::string> status() const;
    std::optional<std::string> userMessage() const;
    std::optional<std::string> systemMessage() const;
    std::optional<fnd::URL> url() const;
    std::optional<std::string> realm() const;
    // Nothing when the reply has no cue points.
    std::optional<std::vector<std::shared_ptr<VLCuePoint>>> cuePoints() const;
    std::optional<double> chainplayTimer() const;
    std::shared_ptr<VLChannel> channel() const;

  private:
    std::optional<std::string> optionalString(std::string_view key) const;
};
