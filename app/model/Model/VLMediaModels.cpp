/*
 * Teaches the archive how to pack and rebuild each media model. A model is reduced to its property
 * dictionary and rebuilt from one, so only names listed in its modelPropertyKeys() come back.
 */
#include "Model/VLMediaModels.h"

#include <mutex>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaPrice.h"
#include "Model/VLMediaRating.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLTagline.h"
#include "Model/VLThumbnail.h"
#include "foundation/Archive.h"

namespace {

template <class Model>
void registerModel(const char* name) {
    fnd::archive::registerClass<Model>(
        name, [](const Model& model) { return fnd::Value(model.dictionaryValue()); },
        [](const fnd::Value& fields) -> std::shared_ptr<fnd::Object> {
            // Fields of another shape give no object rather than an empty model.
            if (!fields.isDictionary()) return nullptr;
            return Model::modelWithDictionary(fields);
        });
}

}  // namespace

namespace VLMediaModels {

void registerArchiveClasses() {
    static std::once_flag once;
    // A caller arriving during the first run waits for it to end, so the whole table is registered
    // whenever this function returns.
    std::call_once(once, [] {
        registerModel<VLMediaContent>("VLMediaContent");
        registerModel<VLThumbnail>("VLThumbnail");
        registerModel<VLMediaCredit>("VLMediaCredit");
        registerModel<VLMediaPrice>("VLMediaPrice");
        registerModel<VLMediaRating>("VLMediaRating");
        registerModel<VLMediaSubtitle>("VLMediaSubtitle");
        registerModel<VLMediaGroup>("VLMediaGroup");
        registerModel<VLTagline>("VLTagline");
        // The packed dictionary uses the key "lang", which modelWithDictionary() reads;
        // fromJSONDictionary() would look for "language" and lose it.
        registerModel<VLMediaAudioTrack>("VLMediaAudioTrack");
    });
}

}  // namespace VLMediaModels
