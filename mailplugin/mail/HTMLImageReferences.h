// Rewrites the references of an HTML line to the message's inline images into cid: addresses.
#pragma once

#include <string>

#include "mailplugin/mail/SMTPEmailTypes.h"
#include "mailplugin/text/stringlist.h"

// What a line leaves open for the next one: a recognised tag whose attribute was not yet seen.
struct HTMLImageTagState {
  bool openImageTag = false;
  SMTPEmailPartImageTagType imageTag = imageTagNone;
};

// The line (bytes of the message's character set) with every image reference of IMG, INPUT,
// BODY, TABLE, TR, TD, TH and V:IMAGEDATA tags that names one of the images written as
// "cid:" and the image's Content-ID address, the value always between double quotes.
std::string rewriteImageReferences(const std::string &line, const stringlist &imageNames,
                                   HTMLImageTagState *state);

// The Content-ID address of an inline image: the placeholder, the index, the name's letters,
// digits and dots (the first 100 of them), "@local".
std::string generateCID(int index, const std::string &name);
