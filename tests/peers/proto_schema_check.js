// Checks the TokenConstraintInput schema with a standard JSON Schema validator
// and validates a written request_slk request against it.
// Usage: node proto_schema_check.js <schema.json> <request.json>
// Exit 0: schema valid and request valid; 1: request invalid; 2: schema invalid.
'use strict';
const fs = require('fs');
const Ajv2020 = require('ajv/dist/2020').default;

const definition = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const request = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

const ajv = new Ajv2020({ strict: true, allErrors: true });
if (!ajv.validateSchema(definition)) {
  console.error('definition is not a valid schema:', JSON.stringify(ajv.errors));
  process.exit(2);
}
// The definition filed under its name, as a tool's input schema holds it.
const schema = {
  $schema: 'https://json-schema.org/draft/2020-12/schema',
  $defs: { TokenConstraintInput: definition },
  type: 'object',
  properties: {
    token_constraints: { type: 'object', additionalProperties: { $ref: '#/$defs/TokenConstraintInput' } },
  },
  required: ['token_constraints'],
};
let validate;
try {
  validate = ajv.compile(schema);
} catch (e) {
  console.error('schema does not compile:', e.message);
  process.exit(2);
}
if (!validate(request)) {
  console.error('request does not validate:', JSON.stringify(validate.errors));
  process.exit(1);
}
console.log('ok');
