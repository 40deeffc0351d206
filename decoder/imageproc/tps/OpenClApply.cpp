/*
 * Evaluates a fitted spline at n points with one kernel run on the first usable OpenCL device.
 * Each call searches for the device, opens a context, compiles the kernel source, uploads the
 * spline and points, runs and reads the result back. The steps of the job depend on each other and
 * must keep the order used in evaluateOnGpu. A failing step throws, and the destructors then
 * release whatever had been created by that point. Without OpenCL support the same entry points
 * exist, but evaluation throws at once.
 */
#include "imageproc/tps/OpenClApply.h"

#include <stdexcept>

#ifdef DROVIX_HAVE_OPENCL

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace OpenCL {

// The chosen device and a context on it, shared by the steps of one job.
class Context {
public:
    Context(cl_platform_id platform, cl_device_id device, cl_device_type type, std::string name,
            size_t maxWorkGroupSize, cl_uint computeUnits)
        : m_platform(platform),
          m_device(device),
          m_type(type),
          m_name(std::move(name)),
          m_maxWorkGroupSize(maxWorkGroupSize),
          m_computeUnits(computeUnits) {
        cl_int status = CL_SUCCESS;
        m_context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
        // The destructor does not run when a constructor throws, so a constructed Context holds a
        // valid handle and can release it without a check.
        if (status != CL_SUCCESS || m_context == nullptr) throw std::runtime_error("Could not init OpenCL context!");
    }
    ~Context() { clReleaseContext(m_context); }
    // A copy would release the same handle a second time; sharing goes through shared_ptr instead.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    cl_platform_id platform() const { return m_platform; }
    cl_device_id device() const { return m_device; }
    cl_device_type type() const { return m_type; }
    const std::string& name() const { return m_name; }
    size_t maxWorkGroupSize() const { return m_maxWorkGroupSize; }
    cl_uint computeUnits() const { return m_computeUnits; }
    cl_context handle() const { return m_context; }

private:
    cl_platform_id m_platform;
    cl_device_id m_device;
    cl_device_type m_type;
    std::string m_name;
    size_t m_maxWorkGroupSize;
    cl_uint m_computeUnits;
    cl_context m_context = nullptr;
};

}  // namespace OpenCL

namespace tps {

namespace {

// Process-wide and read at each device search without synchronisation, so change it only while no
// evaluation is running.
bool g_acceptCpuDevices = false;

constexpr cl_uint kMaxPlatforms = 100;
constexpr cl_uint kMaxDevices = 100;
constexpr size_t kDeviceNameBytes = 300;
constexpr size_t kMaxBuildLogBytes = 10'000;

struct DeviceInfo {
    cl_platform_id platform;
    cl_device_id device;
    cl_device_type type;
    std::string name;
    size_t maxWorkGroupSize;
    cl_uint computeUnits;
};

// Every device of the wanted type whose properties can all be read, in
// platform order, then device order.
std::vector<DeviceInfo> listDevices() {
    std::array<cl_platform_id, kMaxPlatforms> platforms{};
    cl_uint platformCount = 0;
    // The count returned is the number available, which may exceed the array; the loops therefore
    // stop at the smaller of the two. The device query below works the same way.
    if (clGetPlatformIDs(kMaxPlatforms, platforms.data(), &platformCount) != CL_SUCCESS) return {};
    const cl_device_type wanted = g_acceptCpuDevices ? (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU) : CL_DEVICE_TYPE_GPU;
    std::vector<DeviceInfo> found;
    for (cl_uint p = 0; p < std::min(platformCount, kMaxPlatforms); ++p) {
        std::array<cl_device_id, kMaxDevices> devices{};
        cl_uint deviceCount = 0;
        // A platform without a device of the wanted type reports an error here, which must not end
        // the search on the other platforms.
        if (clGetDeviceIDs(platforms[p], wanted, kMaxDevices, devices.data(), &deviceCount) != CL_SUCCESS) continue;
        for (cl_uint d = 0; d < std::min(deviceCount, kMaxDevices); ++d) {
            DeviceInfo info{platforms[p], devices[d], 0, {}, 0, 0};
            char name[kDeviceNameBytes] = {};
            // One unreadable property drops only this device. The name query offers one byte less
            // than the zeroed array holds, so the text stays terminated; a name that does not fit
            // fails the query and drops the device as well.
            if (clGetDeviceInfo(devices[d], CL_DEVICE_TYPE, sizeof info.type, &info.type, nullptr) != CL_SUCCESS ||
                clGetDeviceInfo(devices[d], CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof info.maxWorkGroupSize,
                                &info.maxWorkGroupSize, nullptr) != CL_SUCCESS ||
                clGetDeviceInfo(devices[d], CL_DEVICE_MAX_COMPUTE_UNITS, sizeof info.computeUnits,
                                &info.computeUnits, nullptr) != CL_SUCCESS ||
                clGetDeviceInfo(devices[d], CL_DEVICE_NAME, sizeof name - 1, name, nullptr) != CL_SUCCESS)
                continue;
            info.name = name;
            found.push_back(std::move(info));
        }
    }
    return found;
}

std::shared_ptr<OpenCL::Context> openFirstDevice() {
    const std::vector<DeviceInfo> devices = listDevices();
    if (devices.empty()) throw std::runtime_error("OpenCL GPU Device not found");
    // Devices are not ranked: the first one on the earliest platform wins, even if a later one has
    // more compute units.
    const DeviceInfo& d = devices.front();
    return std::make_shared<OpenCL::Context>(d.platform, d.device, d.type, d.name, d.maxWorkGroupSize,
                                             d.computeUnits);
}

// A file that cannot be opened gives an empty string rather than an error. The job then fails
// later, at the latest when the kernel "apply" is not found in the program.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One evaluation on the device: program, queue, kernel and buffers live
// exactly as long as the job.
class TpsGpuJob {
public:
    // The values are the kernel's argument positions and also index m_buffers, so they must follow
    // the parameter order of "apply" in the kernel file.
    enum Argument { kControl = 0, kParameters = 1, kInput = 2, kControlCount = 3, kRowCount = 4, kPointCount = 5,
                    kOutput = 6 };

    TpsGpuJob(std::shared_ptr<OpenCL::Context> context, int controlCount, size_t pointCount)
        : m_context(std::move(context)), m_c(controlCount), m_p(controlCount + 3), m_n(pointCount) {}

    // Runs after a failure at any step, so each handle is null until its creation has succeeded.
    // The queue is drained first, because queued commands may still use the kernel and buffers.
    // The context is a member and is let go only after this body.
    ~TpsGpuJob() {
        if (m_queue != nullptr) {
            clFlush(m_queue);
            clFinish(m_queue);
        }
        if (m_kernel != nullptr) clReleaseKernel(m_kernel);
        if (m_program != nullptr) clReleaseProgram(m_program);
        for (cl_mem buffer : m_buffers)
            if (buffer != nullptr) clReleaseMemObject(buffer);
        if (m_queue != nullptr) clReleaseCommandQueue(m_queue);
    }
    TpsGpuJob(const TpsGpuJob&) = delete;
    TpsGpuJob& operator=(const TpsGpuJob&) = delete;

    void buildProgram(const std::string& source) {
        const char* text = source.c_str();
        const size_t length = source.size();
        cl_int status = CL_SUCCESS;
        m_program = clCreateProgramWithSource(m_context->handle(), 1, &text, &length, &status);
        if (status != CL_SUCCESS) m_program = nullptr;
        cl_device_id device = m_context->device();
        // A program that was created but failed to build stays in m_program: its log is read for
        // the message, and the destructor releases it.
        if (m_program == nullptr || clBuildProgram(m_program, 1, &device, nullptr, nullptr, nullptr) != CL_SUCCESS)
            throw std::runtime_error(buildFailureMessage());
    }

    void createQueueAndKernel() {
        cl_int status = CL_SUCCESS;
        m_queue = clCreateCommandQueue(m_context->handle(), m_context->device(), 0, &status);
        if (status != CL_SUCCESS) {
            m_queue = nullptr;
            throw std::runtime_error("Create queue failed!");
        }
        m_kernel = clCreateKernel(m_program, "apply", &status);
        if (status != CL_SUCCESS) {
            m_kernel = nullptr;
            throw std::runtime_error("Create kernel failed!");
        }
    }

    // Needs the kernel, since each buffer is bound to its argument on creation. The factor 8 is
    // the size of two floats: 10 control points take 80 bytes and their 13 parameter rows 104.
    void createBuffers() {
        createBuffer(kControl, CL_MEM_READ_ONLY, static_cast<size_t>(m_c) * 8);
        createBuffer(kParameters, CL_MEM_READ_ONLY, static_cast<size_t>(m_p) * 8);
        createBuffer(kInput, CL_MEM_READ_ONLY, m_n * 8);
        createBuffer(kOutput, CL_MEM_WRITE_ONLY, m_n * 8);
    }

    // The writes block, so the host arrays are no longer needed once this returns. The point count
    // reaches the kernel as a 32-bit integer and n must fit into one.
    void upload(const SplineView& spline, const Point2f* in) {
        write(kControl, spline.control, static_cast<size_t>(m_c) * 8);
        write(kParameters, spline.parameters, static_cast<size_t>(m_p) * 8);
        write(kInput, in, m_n * 8);
        const cl_int n = static_cast<cl_int>(m_n);
        setScalar(kControlCount, m_c);
        setScalar(kRowCount, m_p);
        setScalar(kPointCount, n);
    }

    // One run over (maximum work-group size)² work items; the kernel strides
    // over the points by the global size.
    void run() {
        // A maximum group size of 256 gives 65536 work items, however many points there are.
        const size_t global = m_context->maxWorkGroupSize() * m_context->maxWorkGroupSize();
        // This only queues the run. The queue is created without out-of-order execution, so the
        // read in download waits for the kernel to finish.
        if (clEnqueueNDRangeKernel(m_queue, m_kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) !=
            CL_SUCCESS)
            throw std::runtime_error("Couldn't execute kernel!");
    }

    void download(Point2f* out) {
        if (clEnqueueReadBuffer(m_queue, m_buffers[kOutput], CL_TRUE, 0, m_n * 8, out, 0, nullptr, nullptr) !=
            CL_SUCCESS)
            throw std::runtime_error("Write OpenCL buffer failed!");
    }

private:
    std::string buildFailureMessage() const {
        if (m_program == nullptr) return "OpenCV Build program error!";
        size_t size = 0;
        cl_device_id device = m_context->device();
        // The first query asks only for the length, the second fetches the text.
        if (clGetProgramBuildInfo(m_program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS)
            return "OpenCV Build program error!";
        std::string log(size, '\0');
        if (size > 0 &&
            clGetProgramBuildInfo(m_program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) != CL_SUCCESS)
            return "OpenCV Build program error!";
        // The reported length includes the terminating zero, so the log is cut at the first zero
        // and then limited to 10,000 bytes.
        log.resize(std::min(kMaxBuildLogBytes, std::strlen(log.c_str())));
        return "OpenCV Build program error: " + log;
    }

    void createBuffer(Argument index, cl_mem_flags access, size_t bytes) {
        cl_int status = CL_SUCCESS;
        m_buffers[index] = clCreateBuffer(m_context->handle(), access, bytes, nullptr, &status);
        if (status != CL_SUCCESS) {
            m_buffers[index] = nullptr;
            throw std::runtime_error("Create OpenCL buffer failed!");
        }
        // The argument value is copied during the call, which is why setScalar can pass the
        // address of its own parameter.
        if (clSetKernelArg(m_kernel, index, sizeof(cl_mem), &m_buffers[index]) != CL_SUCCESS)
            throw std::runtime_error("Set kernel arg failed!");
    }

    void write(Argument index, const void* data, size_t bytes) {
        if (clEnqueueWriteBuffer(m_queue, m_buffers[index], CL_TRUE, 0, bytes, data, 0, nullptr, nullptr) !=
            CL_SUCCESS)
            throw std::runtime_error("Write OpenCL buffer failed!");
    }

    void setScalar(Argument index, cl_int value) {
        if (clSetKernelArg(m_kernel, index, sizeof value, &value) != CL_SUCCESS)
            throw std::runtime_error("Set kernel arg failed!");
    }

    std::shared_ptr<OpenCL::Context> m_context;
    cl_program m_program = nullptr;
    cl_command_queue m_queue = nullptr;
    cl_kernel m_kernel = nullptr;
    std::array<cl_mem, 7> m_buffers{};  // by kernel argument index; 3, 4, 5 stay empty
    cl_int m_c;
    cl_int m_p;
    size_t m_n;
};

}  // namespace

void evaluateOnGpu(const SplineView& spline, const Point2f* in, Point2f* out, size_t n,
                   const std::string& kernelPath) {
    TpsGpuJob job(openFirstDevice(), spline.count, n);
    job.buildProgram(readWholeFile(kernelPath));
    job.createQueueAndKernel();
    job.createBuffers();
    job.upload(spline, in);
    job.run();
    // The caller's output is first touched here. A failure in an earlier step leaves it unchanged,
    // so the caller can still compute the points another way, even when in and out are the same
    // array.
    job.download(out);
}

void acceptCpuDevicesForTesting(bool accept) { g_acceptCpuDevices = accept; }

}  // namespace tps

#else  // built without an OpenCL loader: there is never a device

namespace tps {

// Throws the same message as an empty device search, so callers need no separate case for this
// build.
void evaluateOnGpu(const SplineView&, const Point2f*, Point2f*, size_t, const std::string&) {
    throw std::runtime_error("OpenCL GPU Device not found");
}

void acceptCpuDevicesForTesting(bool) {}

}  // namespace tps

#endif
