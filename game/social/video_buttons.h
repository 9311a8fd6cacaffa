#pragma once
// The main page's video buttons: record (start, pause, resume; its dot is red while
// recording) and share video (the last recording, through the video service's sharing
// screen), shown on the menu.
#include "engine/core/object.h"
#include "game/social/recorder.h"

namespace velgrim {

class PageMainGame;

class ButtonRecord : public vg::Component {
 public:
  RecordButton record;
  vg::Object* butUploadVideo = nullptr;

  void Click() { record.Press(); }
  void ClickUpload() { record.Upload(butUploadVideo); }
  // The main page's reset: the share button shows whether a video waits.
  void SetStatusButShareVideo();

  void Awake() override;

 private:
  void Stopped();
};

// Puts both buttons on the main page's menu (their labels follow the interface language).
void BuildVideoButtons(vg::Object* menu, PageMainGame* page);

}  // namespace velgrim
