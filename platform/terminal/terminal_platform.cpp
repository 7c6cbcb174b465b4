// The terminal platform comes here.
namespace qv {}
