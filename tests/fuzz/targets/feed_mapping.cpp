// A feed page from bytes to the channel dictionary the import would store, and the error document
// read when there is no usable channel. Faster than feed_import, so it reaches deeper into the mapping.
#include "API/VLErrorResponse.h"
#include "FuzzSupport.h"
#include "Model/VLChannel.h"
#include "Model/VLItem.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "xml/Document.h"

VANTOR_FUZZ_TARGET(feed_mapping) {
    fuzz::setUpOnce();
    auto parsed = xml::Document::parse(fuzz::text(data, size));
    if (!parsed.ok()) return 0;
    const fnd::Value channel =
        VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(parsed.value()->documentNode())
            .valueOr(fnd::Value());
    if (channel.isDictionary()) {
        for (const fnd::Value& item : channel[VLChannelRelationships::items].arrayItems())
            (void)fnd::isEmpty(item[VLItemAttributes::guid]);
    }
    if (auto reply = VLErrorResponse::fromXMLNode(parsed.value()->documentNode()).valueOr(nullptr))
        (void)reply->errorCode();
    return 0;
}
