// Benchmark entry: the AI request and the model catalogue, without the workbench around them.

export { fetchAiModelCatalog } from '../../page/src/polish/modelCatalog';
export { buildPolishMessages, polishPrompt } from '../../page/src/polish/polishRequest';
