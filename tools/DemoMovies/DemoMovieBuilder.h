#pragma once
// Turns a movie description into SWF bytes: rectangles, text fields and
// labels in the pixel font, buttons whose release calls the game through
// ExternalInterface.call, and the subtitle line that the engine drives with
// showText, hideText, setText and setTextPosition.
//
// The description (positions and sizes in pixels from the top-left corner,
// colours "#rrggbb" with an optional alpha attribute NAMEAlpha, 0-255):
//   <movie width height [rate=30] [font]>
//     <rect x y width height [color] [name]/>
//     <text x y width height [size=16] [color] [align=left|center|right]
//           [variable] [name] [multiline] [html]>initial text</text>
//     <image name width height [color] [border]/>
//     <picture image x y width height [name]/>
//     <button x y width height call [argument] [label] [size=14] [labelColor]
//             [color] [over] [down] [name]/>
//     <areabutton x y width height areaX areaY areaWidth areaHeight call name
//                 [argument] [label] [areaLabel] [size=14] [labelColor]
//                 [areaLabelColor] [color] [over] [down] [areaColor]/>
//     <subtitles x up down width height [size] [color] [band] [padding]/>
//   </movie>
// An image is an exported bitmap of one colour with an optional one-pixel
// border, not placed: HTML text shows it with <img src='name'> (written
// &lt;img src='name'&gt; in the description). A picture is a clip that the
// movie's script fills with an image named before it, through the drawing
// API's bitmap fill, repeating the image across its size. A button's release calls
// ExternalInterface.call(call[, argument]). An area button is a clip that
// acts as a button, with the faces of its states in the frames "_up",
// "_over" and "_down"; its hit area is the clip `area` inside it, drawn at
// (areaX, areaY) in areaColor, and only a press and release over that
// spot call the game, as a button does (the label goes left of the spot,
// the area label on it). The
// subtitle line sits at y `down`, or at y `up` after setTextPosition("Up"),
// and starts hidden.
#include <stdexcept>
#include <string>

#include "tools/SwfWriter/SwfBitWriter.h"

class TiXmlElement;

namespace qv::demomovies {

// A description that cannot be turned into a movie; the message names the
// element and the attribute.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The movie of a description's root element "movie".
qv::swf::Bytes buildMovie(const TiXmlElement& movie);
// The same from a file; DescriptionError also for a file that is no XML.
qv::swf::Bytes buildMovieFile(const std::string& path);

}  // namespace qv::demomovies
