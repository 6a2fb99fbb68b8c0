#ifndef HEATMAP_APP_PROBLEMS_H
#define HEATMAP_APP_PROBLEMS_H

#include <string>

#include "stages/PictureShape.h"
#include "input/formats/CountsReader.h"
#include "input/formats/MatrixMarketReader.h"
#include "input/formats/TableText.h"
#include "input/formats/TripletReader.h"

// The wording of every problem a format's reader returns, in one place: the one line that
// ends the run, naming the file (and where the reader says, the place in it). Bytes of the
// input are quoted one way in all of them (quoted, app/Messages.h). A picture too large for
// its format is worded by the picture's shape (PictureShape::refusal).

std::string problemLine(const CountsProblem& problem, const char* fileName);
std::string problemLine(const TableProblem& problem, const char* fileName, const PictureShape& picture);
std::string problemLine(const TripletProblem& problem, const char* fileName, const PictureShape& limits);
std::string problemLine(const MatrixMarketProblem& problem, const char* fileName, const PictureShape& limits);

// The counts mode's text holds no value where its first is due.
std::string noValueLine(const char* fileName, const TextPosition& stoppedAt);

// The input as its first bytes show it, where it cannot be read: compressed with a compression
// this build has no library for; a zip archive (numpy.savez's); no text (decompressed with
// `compression`, or nullptr), starting with bytes shown as hex.
std::string noSupportLine(const char* fileName, const std::string& compression, const char* library);
std::string npzLine(const char* fileName);
std::string notTextLine(const char* fileName, const char* compression, const std::string& hexFirstBytes);

// A .npy file's array heatmap does not paint: what it holds (npyLayoutOf's reason), or a side
// beyond INT_MAX.
std::string npyRefusalLine(const char* fileName, const std::string& holds);
std::string npyTooManyLine(const char* fileName, std::uint64_t rows, std::uint64_t columns);

#endif
