#pragma once
// One row of the subtitle and audio picker: a language or track name and a check mark, from the nib
// "SubtitleAndAudioCollectionViewCell" (its first top-level object is the cell).
//
//   cell->apply(*theme);
//   cell->configure("Svenska", true);

#include <memory>
#include <string>

#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class SubtitleAndAudioCollectionViewCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kNibName = "SubtitleAndAudioCollectionViewCell";
    std::string className() const override { return "SubtitleAndAudioCollectionViewCell"; }
    static void registerNib();

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::Label>& languageLabel() const { return languageLabel_; }
    const std::shared_ptr<ui::ImageView>& checkImageView() const { return checkImageView_; }
    bool isMarked() const { return isMarked_; }
    // Hides the check mark exactly when false.
    void setIsMarked(bool marked);

    void awakeFromNib() override;
    void prepareForReuse() override;
    virtual void apply(const Theme& theme);
    virtual void configure(const std::string& text, bool marked);

  private:
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::Label> languageLabel_;
    std::shared_ptr<ui::ImageView> checkImageView_;
    bool isMarked_ = false;
};
