#include "gl_scene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstring>

namespace {

EGLDisplay egl_display = EGL_NO_DISPLAY;
EGLContext egl_context = EGL_NO_CONTEXT;
int frame_width = 0;
int frame_height = 0;
GLuint program = 0;
GLuint vertex_array = 0;
GLuint vertex_buffer = 0;
GLuint framebuffer = 0;
GLuint colour_buffer = 0;
GLuint depth_buffer = 0;
GLint frame_size_location = -1;
GLint colour_step_location = -1;

// A polygon record is three vertices of x, y, z, so the records upload as
// they are. The kernel samples pixel (x, y) at its integer coordinate, GL at
// the pixel's centre: shifting every vertex by half a pixel puts the two
// sample points on the same spot. GL's row 0 holds the frame's row 0, so the
// read-back comes out top row first with no flip. The colour is the kernel's
// ramp on the polygon's index, which is the vertex's index over three as the
// records are drawn in order, one triangle each. The kernel's depth scale,
// 800, maps depths 0..800 onto GL's depth range 0..1.
const char *vertex_shader_text = R"(#version 330 core
layout(location = 0) in vec3 vertex;
uniform vec2 frame_size;
uniform uint colour_step;
flat out vec4 colour;
void main()
{
    vec2 ndc = (vertex.xy + 0.5) / frame_size * 2.0 - 1.0;
    gl_Position = vec4(ndc, vertex.z / 800.0 * 2.0 - 1.0, 1.0);
    uint c = colour_step * uint(gl_VertexID / 3 + 1);
    colour = vec4(float((c >> 16) & 255u), float((c >> 8) & 255u), float(c & 255u),
                  float(c >> 24)) / 255.0;
}
)";

const char *fragment_shader_text = R"(#version 330 core
flat in vec4 colour;
out vec4 pixel;
void main()
{
    pixel = colour;
}
)";

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool has_extension(const char *extensions, const char *name)
{
    if (extensions == nullptr) {
        return false;
    }
    size_t length = strlen(name);
    for (const char *at = strstr(extensions, name); at != nullptr; at = strstr(at + 1, name)) {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// Mesa's software device, which is llvmpipe, even on a machine that also has
// a GPU; EGL_NO_DISPLAY when the device platform is not there.
EGLDisplay software_device_display()
{
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_EXT_platform_device")) {
        return EGL_NO_DISPLAY;
    }
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
        eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (query_devices == nullptr || query_device_string == nullptr ||
        get_platform_display == nullptr) {
        return EGL_NO_DISPLAY;
    }
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!query_devices(16, devices, &count)) {
        return EGL_NO_DISPLAY;
    }
    for (EGLint i = 0; i < count; i++) {
        if (has_extension(query_device_string(devices[i], EGL_EXTENSIONS),
                          "EGL_MESA_device_software")) {
            return get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        }
    }
    return EGL_NO_DISPLAY;
}

// Mesa's display-less platform; on a machine without a GPU it is llvmpipe.
EGLDisplay surfaceless_display()
{
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless")) {
        return EGL_NO_DISPLAY;
    }
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// A core 3.3 context with no surface: the frame lives in a framebuffer
// object, so no window system is involved.
bool create_context(std::string &error)
{
    egl_display = software_device_display();
    if (egl_display == EGL_NO_DISPLAY) {
        egl_display = surfaceless_display();
    }
    if (egl_display == EGL_NO_DISPLAY) {
        error = "EGL offers neither a software device nor the surfaceless platform";
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(egl_display, &major, &minor)) {
        error = "eglInitialize failed";
        egl_display = EGL_NO_DISPLAY;
        return false;
    }
    const char *extensions = eglQueryString(egl_display, EGL_EXTENSIONS);
    if (!has_extension(extensions, "EGL_KHR_surfaceless_context") ||
        !has_extension(extensions, "EGL_KHR_no_config_context")) {
        error = "EGL display lacks surfaceless or config-less contexts";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    egl_context = eglCreateContext(egl_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (egl_context == EGL_NO_CONTEXT) {
        error = "eglCreateContext (OpenGL 3.3 core) failed";
        return false;
    }
    if (!eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context)) {
        error = "eglMakeCurrent without a surface failed";
        return false;
    }
    return true;
}

GLuint compile_shader(GLenum type, const char *text, std::string &error)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool build_program(std::string &error)
{
    GLuint vertex_shader = compile_shader(GL_VERTEX_SHADER, vertex_shader_text, error);
    if (vertex_shader == 0) {
        return false;
    }
    GLuint fragment_shader = compile_shader(GL_FRAGMENT_SHADER, fragment_shader_text, error);
    if (fragment_shader == 0) {
        glDeleteShader(vertex_shader);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex_shader);
    glAttachShader(program, fragment_shader);
    glLinkProgram(program);
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("program link failed: ") + log;
        return false;
    }
    frame_size_location = glGetUniformLocation(program, "frame_size");
    colour_step_location = glGetUniformLocation(program, "colour_step");
    return true;
}

// 8-bit colour reads back as 0xAARRGGBB words directly; a 32-bit float
// depth keeps depths that differ by less than 800 / 2^24 apart, which a
// 24-bit fixed-point depth would merge.
bool create_framebuffer(std::string &error)
{
    glGenRenderbuffers(1, &colour_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, frame_width, frame_height);
    glGenRenderbuffers(1, &depth_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, frame_width, frame_height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              colour_buffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depth_buffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "framebuffer of RGBA8 colour and 32-bit float depth is incomplete";
        return false;
    }
    return true;
}

// The fixed state of every frame: the kernel's "greater depth wins" from a
// cleared depth of 0, so a polygon at depth 0 never shows, as in the kernel;
// equal depths keep the earlier polygon, as the kernel's strict test does.
void set_drawing_state()
{
    glViewport(0, 0, frame_width, frame_height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glClearDepth(0.0);
    const float background = 0x22 / 255.0f;
    glClearColor(background, background, background, background);
    glUseProgram(program);
    glUniform2f(frame_size_location, static_cast<float>(frame_width),
                static_cast<float>(frame_height));
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &vertex_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
}

} // namespace

bool gl_scene_open(int width, int height, std::string &error)
{
    gl_scene_close();
    frame_width = width;
    frame_height = height;
    if (!create_context(error)) {
        gl_scene_close();
        return false;
    }
    std::string renderer = gl_scene_renderer();
    if (renderer.find("llvmpipe") == std::string::npos) {
        error = "renderer is \"" + renderer + "\", not llvmpipe";
        gl_scene_close();
        return false;
    }
    if (!build_program(error) || !create_framebuffer(error)) {
        gl_scene_close();
        return false;
    }
    set_drawing_state();
    if (glGetError() != GL_NO_ERROR) {
        error = "GL reported an error during set-up";
        gl_scene_close();
        return false;
    }
    return true;
}

std::string gl_scene_renderer()
{
    if (egl_context == EGL_NO_CONTEXT) {
        return "";
    }
    const GLubyte *renderer = glGetString(GL_RENDERER);
    return renderer != nullptr ? reinterpret_cast<const char *>(renderer) : "";
}

bool gl_scene_draw(const float *polygons, int polygon_count, uint32_t *pixels,
                   double *draw_seconds, double *read_back_seconds)
{
    auto start = std::chrono::steady_clock::now();
    // A fresh store each frame, as a new scene would be: GL may hand out new
    // memory rather than wait for the previous draw.
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 9 * static_cast<GLsizeiptr>(polygon_count),
                 polygons, GL_STREAM_DRAW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (polygon_count > 0) {
        glUniform1ui(colour_step_location, 0xFFFFFFFFu / static_cast<GLuint>(polygon_count));
        glDrawArrays(GL_TRIANGLES, 0, 3 * polygon_count);
    }
    glFinish();
    *draw_seconds = seconds_since(start);

    start = std::chrono::steady_clock::now();
    glReadPixels(0, 0, frame_width, frame_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    if (read_back_seconds != nullptr) {
        *read_back_seconds = seconds_since(start);
    }
    return glGetError() == GL_NO_ERROR;
}

void gl_scene_close()
{
    if (egl_context != EGL_NO_CONTEXT) {
        glDeleteBuffers(1, &vertex_buffer);
        glDeleteVertexArrays(1, &vertex_array);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth_buffer);
        glDeleteRenderbuffers(1, &colour_buffer);
        glDeleteProgram(program);
        eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl_display, egl_context);
    }
    if (egl_display != EGL_NO_DISPLAY) {
        eglTerminate(egl_display);
        eglReleaseThread();
    }
    egl_display = EGL_NO_DISPLAY;
    egl_context = EGL_NO_CONTEXT;
    vertex_buffer = vertex_array = framebuffer = depth_buffer = colour_buffer = program = 0;
    frame_size_location = colour_step_location = -1;
}
