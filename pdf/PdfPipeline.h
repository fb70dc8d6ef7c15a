// Output stages of the PDF writer: small filters that pass bytes on to the next stage
// (deflate, RC4) and the ends that collect or hash them (buffer, device, MD5).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <QByteArray>
#include <QCryptographicHash>

class QIODevice;

namespace fxn {

// One stage of an output pipeline. A stage receives bytes through Write and passes its result
// to the next stage; Finish flushes what the stage still holds and then finishes the next stage.
// A stage never owns the next stage.
class PdfPipeline {
public:
    explicit PdfPipeline(PdfPipeline* next = nullptr) : next_(next) {}
    virtual ~PdfPipeline() = default;
    // Passes len bytes to the stage. Errors of the end stage (device write errors) propagate.
    virtual void Write(const char* data, qint64 len) = 0;
    // Ends the data: flushes held bytes and finishes the next stage.
    virtual void Finish();
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }

protected:
    PdfPipeline* next_;
};

// End stage that appends everything to a byte array it does not own.
class PdfPipelineBuffer : public PdfPipeline {
public:
    explicit PdfPipelineBuffer(QByteArray& target) : target_(target) {}
    void Write(const char* data, qint64 len) override { target_.append(data, len); }

private:
    QByteArray& target_;
};

// End stage that writes to a device it does not own; a short write raises EPdfInvalidOperation.
class PdfPipelineDevice : public PdfPipeline {
public:
    explicit PdfPipelineDevice(QIODevice* device) : device_(device) {}
    void Write(const char* data, qint64 len) override;
    QIODevice* Device() const { return device_; }

private:
    QIODevice* device_;
};

// The level the writer deflates its streams at: zlib's fast matcher writes a page of text about
// three times faster than level 7, for content streams about a sixth larger.
constexpr int kPdfDeflateLevel = 3;

// Deflate stage: zlib stream format (header and Adler-32 trailer) at the given level.
class PdfPipelineFlate : public PdfPipeline {
public:
    // Raises EPdfInvalidValue for a level zlib refuses (outside -1 to 9) and
    // EPdfInvalidOperation when zlib cannot start for another reason (memory).
    PdfPipelineFlate(PdfPipeline* next, int level = kPdfDeflateLevel);
    ~PdfPipelineFlate() override;
    void Write(const char* data, qint64 len) override;
    void Finish() override;

private:
    void Run(int flush);
    struct State;
    // Compressors kept for the next stream of the same level.
    static std::vector<std::unique_ptr<State>>& Pool();
    std::unique_ptr<State> state_;
};

// RC4 key stream (the cipher of the standard security handler).
class PdfRC4 {
public:
    PdfRC4() = default;
    // Initialises the state with a key of 1 to 256 bytes.
    explicit PdfRC4(const QByteArray& key);
    // Encrypts (or decrypts) len bytes from src into dst; src and dst may be the same buffer.
    void Apply(const uint8_t* src, uint8_t* dst, qint64 len);

private:
    uint8_t s_[256] = {};
    uint8_t i_ = 0, j_ = 0;
};

// RC4 stage: encrypts the bytes with its own copy of the given state.
class PdfPipelineRC4 : public PdfPipeline {
public:
    PdfPipelineRC4(PdfPipeline* next, const PdfRC4& state) : PdfPipeline(next), rc4_(state) {}
    void Write(const char* data, qint64 len) override;

private:
    PdfRC4 rc4_;
    QByteArray chunk_;
};

// MD5 end stage; Digest is valid after Finish.
class PdfPipelineMD5 : public PdfPipeline {
public:
    PdfPipelineMD5() : hash_(QCryptographicHash::Md5) {}
    void Write(const char* data, qint64 len) override { hash_.addData(QByteArrayView(data, len)); }
    void Finish() override { digest_ = hash_.result(); }
    QByteArray Digest() const { return digest_; }
    // The digest of one buffer.
    static QByteArray Of(const QByteArray& data);

private:
    QCryptographicHash hash_;
    QByteArray digest_;
};

// Runs steps one after another on a thread of its own (started with the first step). A step
// that raises drops the steps after it, and its error is raised by the next Post or Sync. With
// a limit, Post waits while that many steps wait. The destructor drops the steps still waiting
// and ends the thread after the step running.
class PdfStepThread {
public:
    explicit PdfStepThread(size_t limit = 0) : limit_(limit) {}
    ~PdfStepThread();
    PdfStepThread(const PdfStepThread&) = delete;
    PdfStepThread& operator=(const PdfStepThread&) = delete;
    void Post(std::function<void()> step);
    // Waits until every step posted has run.
    void Sync();

private:
    void run();
    void raise(std::unique_lock<std::mutex>& lock);
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> steps_;
    std::exception_ptr error_;
    bool busy_ = false, stopping_ = false;
    std::thread thread_;
};

// Deflates buffers one after another on a thread of its own, so that a document's next page is
// drawn while the last one is compressed. The result of a job is what a deflate stage of that
// level writes for the buffer; an error is raised by the future.
class PdfDeflateThread {
public:
    std::future<QByteArray> Deflate(QByteArray data, int level = kPdfDeflateLevel);
    // The zlib stream of data, as a deflate stage of that level writes it, on the caller's thread.
    static QByteArray DeflateNow(const QByteArray& data, int level = kPdfDeflateLevel);

private:
    PdfStepThread steps_;
};

}  // namespace fxn
