#pragma once
#include <cstddef>
#include <cstdint>

namespace plugkit {

// Fills destination with up to capacity bytes of the stream. Returns how many
// bytes it wrote (0 or more) or -1 when reading failed; sets *endOfData to 1
// once no further bytes will come.
using JpegReadFunction = int32_t (*)(void* context, uint8_t* destination, int32_t capacity, uint8_t* endOfData);

// The reader over a stream held in memory.
struct JpegMemorySource {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;

    static int32_t read(void* context, uint8_t* destination, int32_t capacity, uint8_t* endOfData);
};

// Decodes a baseline, extended sequential or progressive Huffman-coded JPEG
// (grey, YCbCr, or colour stored as R, G, B as the Adobe segment or the
// component identifiers mark it; 8-bit samples) into packed rows of
// width * components bytes.
// requestedComponents is -1 (the stream's own count), 1, 3 or 4 (alpha 255).
// Returns pixels that the caller releases with free(), or null when the
// stream cannot be decoded; width, height and actualComponents are then 0.
uint8_t* decodeJpegStream(JpegReadFunction read, void* context, int32_t* width, int32_t* height,
                          int32_t* actualComponents, int32_t requestedComponents = -1);

// The block transform of the decoder: 64 dequantised coefficients in natural
// (row-major) order, of which the first `count` zig-zag positions may be
// non-zero, into 8 x 8 samples. The scalar form is the reference; the SSE2
// form (the scalar one where SSE2 is unavailable) gives the same bytes.
void jpegInverseDctScalar(const int16_t* coefficients, uint8_t* samples, int32_t count);
void jpegInverseDctSse2(const int16_t* coefficients, uint8_t* samples, int32_t count);

// The decoder's colour conversion of count pixels, each from its own Y, Cb
// and Cr byte, into R, G, B, 255 (SSE2 eight pixels at a time where it is
// available, the same bytes either way).
void jpegYCbCrToRgba(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t count, uint8_t* rgba);

// Never created by the system; kept as the plain true-colour picture type.
class TrueColorImage {
public:
    virtual ~TrueColorImage() = default;
    virtual int32_t width() const { return imageWidth; }
    virtual int32_t height() const { return imageHeight; }

    uint8_t* bytes = nullptr;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
};

// Canonical Huffman decoding tables of one defined table slot.
struct HuffmanTable {
    int32_t fastSymbol[256];           // symbol of a code of up to 8 bits, or a (negative) tree node
    uint32_t fastSymbolAndLength[256]; // symbol | bits << 8 (| 0x8000 | extra << 16), or a tree node
    uint8_t codeLength[256];
    int32_t tree[512];
};

// Coefficients of one component of an image whose scans are all decoded
// before its first line (progressive, or sequential with separate scans).
struct CoefficientBuffer {
    int16_t* data = nullptr;
    int32_t blocksAcross = 0;
    int32_t blocksDown = 0;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t bytesPerBlock = 0;
};

enum class JpegScanType : int32_t { Grey = 0, H1V1 = 1, H2V1 = 2, H1V2 = 3, H2V2 = 4 };

// Result of JpegDecoder::nextLine.
enum class JpegLineStatus : int32_t { success = 0, done = 1, failed = -1 };

// The whole state of one decode. It lives in the storage of the call that
// decodes; everything else comes from its block pool.
class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads up to and including the frame header.
    void readHeader(JpegReadFunction read, void* context);
    // Frame set-up; decodes all scans of a progressive image, or of a
    // sequential one whose components come in separate scans; otherwise sets
    // up the first (and only) scan of a sequential one.
    void startImage();
    // The next output line (width * bytesPerPixel() bytes).
    JpegLineStatus nextLine(const uint8_t** line, int32_t* length);
    // Forgets the reader and frees every pool block.
    void releaseAll();

    int32_t errorCode() const { return error; }
    int32_t imageWidth() const { return width; }
    int32_t imageHeight() const { return height; }
    int32_t frameComponents() const { return componentsInFrame; }
    int32_t bytesPerPixel() const { return pixelBytes; }
    bool isProgressive() const { return progressive != 0; }

private:
    struct PoolBlock;

    // Block pool.
    void* poolAllocate(size_t bytes, bool zeroFill);
    void releasePool();
    void fail(int32_t code);

    // Input and bits.
    void refill();
    uint32_t fetchByte(bool* padding = nullptr);
    void pushBack(uint8_t byte);
    uint32_t readBits(int32_t count); // marker mode
    uint32_t scanBits(int32_t count); // scan mode
    uint32_t takeScanBits(uint32_t& buffer, int32_t& left, int32_t count);
    uint32_t scanByte();
    void primeMarkerMode();
    void primeScanMode();
    void enterScanMode();

    // Segments.
    void findStartOfImage();
    int32_t processMarkers();
    int32_t nextMarker();
    void readSof();
    void readDht();
    void readDqt();
    void readDri();
    void readSos();
    void skipSegment(int32_t code);
    bool samplesAreRgb() const;
    bool wholeFrameInOrder() const;

    // Frame and scans.
    void setUpFrame();
    bool computeBlockOrder();
    bool setUpScan();
    bool buildHuffmanTable(int32_t slot);
    void processRestart();

    // Scan decoding.
    int32_t decodeSymbol(const HuffmanTable* table);
    void decodeRow();
    void decodeBufferedScans(bool scanHeaderRead);
    void decodeScan(int32_t procedure);
    void decodeSequentialBlock(int32_t component, int32_t blockX, int32_t blockY);
    void decodeAcBand(int32_t component, int32_t blockX, int32_t blockY, int32_t first, bool endOfBandRuns);
    void decodeDcFirst(int32_t component, int32_t blockX, int32_t blockY);
    void decodeDcRefine(int32_t component, int32_t blockX, int32_t blockY);
    void decodeAcFirst(int32_t component, int32_t blockX, int32_t blockY);
    void decodeAcRefine(int32_t component, int32_t blockX, int32_t blockY);
    void produceBufferedRow();
    void transformMcu(int32_t mcu);
    void finishImage();

    // Line output.
    JpegLineStatus prepareLine();
    bool hasTwoLineRows() const;
    void convertMcu(const uint8_t* mcu, int32_t row, uint8_t* d0, uint8_t* d1) const;
    void convertLines(uint8_t* d0, uint8_t* d1, int32_t pixels);
    // nextLine writing the line into `line` (width * bytesPerPixel() bytes);
    // for the two-row layouts an even line also fills `following` (the next
    // line's storage, null for the last line), which the odd line then keeps.
    JpegLineStatus nextLineInto(uint8_t* line, uint8_t* following);
    friend uint8_t* decodeJpegStream(JpegReadFunction, void*, int32_t*, int32_t*, int32_t*, int32_t);

    PoolBlock* pool = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    JpegReadFunction readFunction = nullptr;
    void* readContext = nullptr;
    int32_t progressive = 0;
    // Every scan is decoded into the coefficient buffers before the first
    // line: progressive images, and sequential ones whose first scan is not
    // the whole frame in frame order (components in separate scans).
    uint8_t bufferedScans = 0;
    uint8_t sawJfif = 0;         // an APP0 "JFIF" segment: the colour is YCbCr
    int32_t adobeTransform = -1; // the Adobe APP14 transform byte, -1 without one
    uint8_t rgbSamples = 0;      // three components stored as R, G, B: no colour conversion

    uint8_t* huffmanCounts[8] = {}; // 17 bytes: unused, then the counts of lengths 1 to 16
    uint8_t* huffmanValues[8] = {}; // 256 bytes
    int16_t* quantTables[4] = {};   // 64 entries in zig-zag order

    JpegScanType scanType = JpegScanType::Grey;
    int32_t componentsInFrame = 0;
    int32_t sampleH[4] = {};
    int32_t sampleV[4] = {};
    int32_t quantSelector[4] = {};
    int32_t componentId[4] = {};
    int32_t blocksAcrossComponent[4] = {};
    int32_t blocksDownComponent[4] = {};

    int32_t componentsInScan = 0;
    int32_t scanComponents[4] = {};
    int32_t dcSlot[4] = {};
    int32_t acSlot[4] = {};
    int32_t bandStart = 0;
    int32_t bandEnd = 0;
    int32_t approxHigh = 0;
    int32_t approxLow = 0;

    int32_t mcuWidth = 0;
    int32_t mcuHeight = 0;
    int32_t blocksPerMcu = 0;  // current scan
    int32_t blocksPerRow = 0;  // frame
    int32_t mcusPerRow = 0;    // current scan
    int32_t mcusPerColumn = 0; // current scan
    int32_t mcuBlockMap[10] = {};

    int32_t linesLeft = 0;
    int32_t mcuLinesLeft = 0;
    int32_t lineBytes = 0;
    int32_t roundedLineBytes = 0;
    int32_t pixelBytes = 0;

    HuffmanTable* huffmanTables[8] = {};
    // Per built slot, indexed by the next 10 bits: (extended extra value << 16)
    // | (symbol << 8) | bits of code and extra together, for every code whose
    // extra bits fit the 10 bits with it; 0 where the tables above decide.
    int32_t* lookahead[8] = {};
    CoefficientBuffer dcCoefficients[4];
    CoefficientBuffer acCoefficients[4];

    int32_t endOfBandRun = 0;
    int32_t blockRow[4] = {};

    uint8_t* cursor = nullptr;
    int32_t bytesLeft = 0;
    int32_t paddingToggle = 0;
    uint8_t endOfData = 0;
    uint8_t inputArea[128 + 8192 + 128 + 128];

    int32_t bitsLeft = 0;
    uint32_t bitBuffer = 0;

    int32_t restartInterval = 0;
    int32_t restartsLeft = 0;
    int32_t nextRestart = 0;

    int32_t frameMcusPerRow = 0;
    int32_t frameBlocksPerMcu = 0;
    int32_t frameMcusPerColumn = 0;

    uint32_t lastDc[4] = {};
    int16_t* mcuCoefficients = nullptr;
    int32_t blockCount[10] = {};
    uint8_t* sampleBuffer = nullptr;

    int32_t redFromCr[256];
    int32_t blueFromCb[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];

    uint8_t* lineBuffer0 = nullptr;
    uint8_t* lineBuffer1 = nullptr;

    int32_t error = 0;
    uint8_t ready = 0;
};

} // namespace plugkit
