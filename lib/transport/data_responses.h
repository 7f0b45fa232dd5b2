// Data responses (the answer to a KR41_DataReq, as an XML "data" document) and progress reports.
// The one thing the library learns from them is whether the gauge supports the HID handshake.
#pragma once

#include <string>

#include "lib/transport/packet.h"
#include "lib/transport/packet_handler.h"
#include "xmldoc/xmldoc.h"

namespace ombrix {

void OnDataRespStart(CHandlerWnd& handler, const DATPacket& packet);
// Adds the chunk's text to the data response. False, with the text freed, when the text would
// grow beyond kMaxResponseBytes: the response has failed.
bool OnDataResp(CHandlerWnd& handler, const DATPacket& packet);
// Parses the data response; "yes" in "krxx_hid_handshake_support" sets the handshake flag.
void OnDataRespEnd(CHandlerWnd& handler, const DATPacket& packet);
// Keeps the totals of a progress report for the observer (download_progress.h).
void OnProgress(CHandlerWnd& handler, const DATPacket& packet);

// Sets the handler's handshake flag (the session's) when bSet is non-zero; nothing here clears
// it. The flag holds for the rest of the download; the next session starts without it and asks
// its own gauge.
void SetHidHandshakeSupport(CHandlerWnd& handler, int bSet);

// What GetChildText returns, in the DOM's convention: negative is a failure (it has none of its
// own), 0 success, 1 nothing found.
inline constexpr int kChildTextFound = 0;
inline constexpr int kChildTextNotFound = 1;

// The text of the child element `name` of `node`, white space removed from both ends, in `out`
// (narrow text). kChildTextFound, or kChildTextNotFound when `node` is null or there is no such
// child or it is empty.
int GetChildText(const xmldoc::Node& node, const std::string& name, std::string& out);

}  // namespace ombrix
