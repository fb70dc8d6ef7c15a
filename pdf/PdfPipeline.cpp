// Output stages of the PDF writer.
#include "pdf/PdfPipeline.h"

#include <QIODevice>
#include <zlib.h>

#include "pdf/PdfObjects.h"

namespace fxn {

// Pushes the bytes of PDF streams through a chain of stages, each holding a pointer to the next:
// Write hands data down as it comes, and one Finish after the last Write travels the same way. The
// deflate stage holds bytes back inside zlib, so its output is complete only after Finish, while
// RC4 passes on as many bytes as it gets. Compressor states outlive their stage in a pool per
// thread. The worker thread takes steps from a queue under one mutex and one condition variable,
// and a deflate job posted to it hands its result back through a future.
void PdfPipeline::Finish() {
    if (next_) next_->Finish();
}

void PdfPipelineDevice::Write(const char* data, qint64 len) {
    if (len <= 0) return;
    // QIODevice::write returns -1 on an error and may also take fewer bytes than asked; both
    // differ from len and raise.
    if (device_->write(data, len) != len)
        throw EPdfInvalidOperation(QStringLiteral("write: %1").arg(device_->errorString()));
}

struct PdfPipelineFlate::State {
    z_stream z{};
    int level = 0;
    char out[16384];
    // z starts zeroed, so deflateEnd also copes with a state whose deflateInit failed.
    ~State() { deflateEnd(&z); }
};

// A document writes one stream per page, picture and font, and making a compressor costs more
// than a page's text.
std::vector<std::unique_ptr<PdfPipelineFlate::State>>& PdfPipelineFlate::Pool() {
    // One pool per thread needs no lock, and a state goes to the pool of the thread that destroys
    // its stage.
    static thread_local std::vector<std::unique_ptr<State>> pool;
    return pool;
}

PdfPipelineFlate::PdfPipelineFlate(PdfPipeline* next, int level) : PdfPipeline(next) {
    auto& pool = Pool();
    // deflateReset keeps the compression level, so only a state of the same level can be taken
    // over.
    for (auto it = pool.begin(); it != pool.end(); ++it)
        if ((*it)->level == level && deflateReset(&(*it)->z) == Z_OK) {
            state_ = std::move(*it);
            pool.erase(it);
            return;
        }
    auto state = std::make_unique<State>();
    const int rc = deflateInit(&state->z, level);
    if (rc == Z_STREAM_ERROR)
        throw EPdfInvalidValue(QStringLiteral("deflateInit: level %1").arg(level));
    if (rc != Z_OK) throw EPdfInvalidOperation(QStringLiteral("deflateInit: %1").arg(rc));
    state->level = level;
    state_ = std::move(state);
}

PdfPipelineFlate::~PdfPipelineFlate() {
    auto& pool = Pool();
    // At most four idle states stay in a thread's pool; a further one is freed with its stage.
    if (state_ && pool.size() < 4) pool.push_back(std::move(state_));
}

// Feeds zlib until its input is used up (or, when finishing, until the stream ends).
void PdfPipelineFlate::Run(int flush) {
    z_stream& z = state_->z;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(state_->out);
        z.avail_out = sizeof state_->out;
        int rc = deflate(&z, flush);
        qint64 produced = qint64(sizeof state_->out) - z.avail_out;
        if (produced > 0) next_->Write(state_->out, produced);
        // Without finishing, room left in out means zlib has nothing more to give; a full buffer
        // of 16384 bytes may hide more, so the loop goes round again.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out != 0) break;
    }
}

void PdfPipelineFlate::Write(const char* data, qint64 len) {
    state_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    state_->z.avail_in = uInt(len);
    Run(Z_NO_FLUSH);
}

void PdfPipelineFlate::Finish() {
    state_->z.next_in = nullptr;
    state_->z.avail_in = 0;
    Run(Z_FINISH);
    PdfPipeline::Finish();
}

PdfRC4::PdfRC4(const QByteArray& key) {
    for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
    uint8_t j = 0;
    const int n = int(key.size());
    for (int k = 0; k < 256; ++k) {
        // The casts keep j within 0 to 255, and key bytes above 127 count as unsigned; a short key
        // is repeated by k % n.
        j = uint8_t(j + s_[k] + uint8_t(key[k % n]));
        std::swap(s_[k], s_[j]);
    }
}

void PdfRC4::Apply(const uint8_t* src, uint8_t* dst, qint64 len) {
    // i and j carry over between calls, so 10 bytes given as 4 and then 6 encrypt the same as in
    // one call.
    uint8_t i = i_, j = j_;
    for (qint64 k = 0; k < len; ++k) {
        i = uint8_t(i + 1);
        j = uint8_t(j + s_[i]);
        std::swap(s_[i], s_[j]);
        dst[k] = src[k] ^ s_[uint8_t(s_[i] + s_[j])];
    }
    i_ = i;
    j_ = j;
}

void PdfPipelineRC4::Write(const char* data, qint64 len) {
    chunk_.resize(len);
    rc4_.Apply(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<uint8_t*>(chunk_.data()),
               len);
    next_->Write(chunk_.constData(), len);
}

QByteArray PdfPipelineMD5::Of(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray PdfDeflateThread::DeflateNow(const QByteArray& data, int level) {
    QByteArray out;
    PdfPipelineBuffer sink(out);
    PdfPipelineFlate flate(&sink, level);
    flate.Write(data.constData(), data.size());
    flate.Finish();
    return out;
}

std::future<QByteArray> PdfDeflateThread::Deflate(QByteArray data, int level) {
    // std::function needs a copyable target and a packaged_task can only be moved, hence the
    // shared pointer. The task stores an exception in its future, so a failed job does not stop
    // the jobs after it.
    auto job = std::make_shared<std::packaged_task<QByteArray()>>(
        [data = std::move(data), level] { return DeflateNow(data, level); });
    std::future<QByteArray> result = job->get_future();
    steps_.Post([job] { (*job)(); });
    return result;
}

void PdfStepThread::Post(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The limit counts waiting steps, not the running one: with limit 2, one step may run and two
    // wait before Post blocks.
    changed_.wait(lock, [this] { return limit_ == 0 || steps_.size() < limit_ || error_; });
    raise(lock);
    steps_.push_back(std::move(step));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    lock.unlock();
    changed_.notify_all();
}

void PdfStepThread::Sync() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A running step has already left the queue, so an empty queue alone does not mean that the
    // work is done.
    changed_.wait(lock, [this] { return (steps_.empty() && !busy_) || error_; });
    raise(lock);
}

void PdfStepThread::raise(std::unique_lock<std::mutex>& lock) {
    if (!error_) return;
    // Taking the error out reports it once; after that the thread accepts steps again.
    std::exception_ptr e = std::exchange(error_, nullptr);
    lock.unlock();
    std::rethrow_exception(e);
}

void PdfStepThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !steps_.empty(); });
        if (steps_.empty()) return;
        std::function<void()> step = std::move(steps_.front());
        steps_.pop_front();
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        // Destroys what the step captured before busy_ is cleared and outside the lock, so it is
        // gone when Sync returns.
        step = nullptr;
        lock.lock();
        busy_ = false;
        if (failure && !error_) {
            error_ = failure;
            steps_.clear();
        }
        changed_.notify_all();
    }
}

PdfStepThread::~PdfStepThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        steps_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace fxn
